// atomic_file.h: a file written under a temporary name beside its target and renamed
// over it only once complete, so a failed write never replaces what was there.
#pragma once

#include <cstdio>
#include <string>

namespace voxira::image {

class AtomicFile {
public:
    explicit AtomicFile(const std::string &path);
    ~AtomicFile();  // removes the temporary file unless commit() succeeded
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // The open stream, or null with error() set when the temporary file could not be made.
    std::FILE *stream() const { return file_; }
    const std::string &temporaryPath() const { return temp_; }
    // Flushes, closes and renames over the target; false with error() set on failure.
    bool commit();
    // Closes the stream without renaming, for writers that open the temporary path themselves.
    void release();
    const std::string &error() const { return error_; }

private:
    std::string path_;
    std::string temp_;
    std::FILE *file_ = nullptr;
    bool committed_ = false;
    std::string error_;
};

// "No such file or directory" and the like, for errno values.
std::string systemReason(int err);

}  // namespace voxira::image
