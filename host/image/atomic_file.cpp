// atomic_file.cpp: temporary-then-rename output files.
#include "host/image/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voxira::image {

// Keeps a target file intact until its replacement is complete. The constructor creates and opens
// a temporary file, the caller fills it through the stream or, after release(), by its path, and
// commit() moves it into place. An empty temp_ means there is no temporary file, so commit() fails
// and the destructor has nothing to remove.
std::string systemReason(int err) { return std::strerror(err); }

AtomicFile::AtomicFile(const std::string &path) : path_(path) {
    // mkstemp wants a writable template in the same directory, so the rename stays on one
    // file system and is atomic.
    std::string pattern = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error_ = systemReason(errno);
        return;
    }
    ::fchmod(fd, 0644);
    temp_ = pattern;
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        error_ = systemReason(errno);
        ::close(fd);
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

AtomicFile::~AtomicFile() {
    if (file_) std::fclose(file_);
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicFile::release() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool AtomicFile::commit() {
    if (temp_.empty()) return false;
    // After release() the stream is already closed and only the rename is left.
    if (file_) {
        // The data must reach the disk before the rename, or a crash could leave the target's name
        // on an incomplete file.
        bool flushed = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
        // Saved here because fclose may overwrite errno.
        int err = errno;
        bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!flushed || !closed) {
            error_ = systemReason(flushed ? errno : err);
            return false;
        }
    }
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        error_ = systemReason(errno);
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace voxira::image
