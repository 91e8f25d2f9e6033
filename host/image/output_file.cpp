// output_file.cpp: output that never destroys its target.
#include "host/image/output_file.h"

#include "host/image/temp_removal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace voxira::image {

namespace {

std::string folderOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writtenDirectly(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode); }

// A new file gets the mode the program's files have always had (the scene file's
// readers and the Python example hold to it), not mkstemp's owner-only one.
constexpr unsigned kNewFileMode = 0644;

int connectSocket(const std::string &path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

}  // namespace

std::string systemReason(int err) { return std::strerror(err); }

std::string followLinks(const std::string &path, std::string &error) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4095) + 1, '\0');
        const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n < 0) return at;
        link.resize(static_cast<std::size_t>(n));
        at = link.front() == '/' ? link : folderOf(at) + "/" + link;
    }
    error = systemReason(ELOOP);
    return {};
}

std::string outputProblem(const std::string &path) {
    if (path == "-") return {};
    std::string error;
    const std::string target = followLinks(path, error);
    if (target.empty()) return error;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return systemReason(EISDIR);
        if (S_ISBLK(st.st_mode)) return "is a block device; write the picture to a file";
        return {};
    }
    struct stat folder {};
    if (::stat(folderOf(target).c_str(), &folder) != 0) return systemReason(errno);
    if (!S_ISDIR(folder.st_mode)) return systemReason(ENOTDIR);
    return {};
}

OutputFile::OutputFile(const std::string &path) {
    if (path == "-") {
        const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        file_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
        if (!file_) {
            error_ = "standard output: " + systemReason(errno);
            if (fd >= 0) ::close(fd);
            return;
        }
        bufferWholly();
        return;
    }
    if (std::string problem = outputProblem(path); !problem.empty()) {
        error_ = problem;
        return;
    }
    std::string loop;
    target_ = followLinks(path, loop);
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && writtenDirectly(st.st_mode))
        openDirect(target_, S_ISSOCK(st.st_mode));
    else
        openBeside(target_, exists, exists ? st.st_mode & 07777 : kNewFileMode, exists ? st.st_uid : 0,
                   exists ? st.st_gid : 0);
}

// A device, FIFO or socket is a stream to someone: write into it, never over it.
void OutputFile::openDirect(const std::string &target, bool socket) {
    const int fd = socket ? connectSocket(target) : ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    file_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!file_) {
        error_ = systemReason(errno);
        if (fd >= 0) ::close(fd);
        return;
    }
    bufferWholly();
}

void OutputFile::openBeside(const std::string &target, bool exists, unsigned mode, unsigned owner, unsigned group) {
    // mkstemp in the target's own folder, so that the rename stays on one file system
    // and replaces the target in one step.
    std::string pattern = target + ".tmp-XXXXXX";
    TemporaryBeingMade making;
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error_ = systemReason(errno);
        return;
    }
    temp_ = pattern;
    tempSlot_ = making.made(temp_.c_str());
    // The owner first: a change of owner clears the set-id bits that the mode restores.
    if (exists && ::fchown(fd, owner, group) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), group);
    ::fchmod(fd, static_cast<mode_t>(mode));
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        error_ = systemReason(errno);
        ::close(fd);
        return;
    }
    bufferWholly();
}

// Most pictures then reach the target in one write at commit(), where a full disk or
// device is reported with its own reason rather than as an encoder's "write error".
void OutputFile::bufferWholly() { std::setvbuf(file_, nullptr, _IOFBF, std::size_t{1} << 20); }

OutputFile::~OutputFile() {
    if (file_) std::fclose(file_);
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
    forgetTemporary(tempSlot_);
}

bool OutputFile::commit() {
    if (!file_) return false;
    errno = 0;
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_) &&
                         (temp_.empty() || ::fsync(::fileno(file_)) == 0);
    const int flushError = errno ? errno : EIO;
    const bool closed = std::fclose(file_) == 0;
    const int closeError = errno;
    file_ = nullptr;
    if (!flushed || !closed) {
        error_ = systemReason(flushed ? closeError : flushError);
        return false;
    }
    if (!temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0) {
        error_ = systemReason(errno);
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace voxira::image
