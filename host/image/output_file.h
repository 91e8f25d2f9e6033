// output_file.h: where a picture or scene file goes, written so that no failure harms
// what was there. A regular file (or a new one) is written beside its target and renamed
// over it only when complete, keeping the old file's mode and, where the process may,
// its owner; a symbolic link is followed and its target written that way, the link kept;
// "-" is standard output; a character device, FIFO or socket is written directly, in one
// stream, and never replaced. A folder, a missing folder or a block device is an error
// before anything is written.
#pragma once

#include <cstdio>
#include <string>

namespace voxira::image {

class OutputFile {
public:
    explicit OutputFile(const std::string &path);
    ~OutputFile();  // an uncommitted temporary file is removed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // The open stream, or null with error() set when the target cannot be written.
    std::FILE *stream() const { return file_; }
    // Flushes and closes, then renames over the target when it was written beside it;
    // false with error() set on failure (a short write to a full disk or device included).
    bool commit();
    const std::string &error() const { return error_; }

private:
    void openDirect(const std::string &target, bool socket);
    void bufferWholly();
    void openBeside(const std::string &target, bool exists, unsigned mode, unsigned owner, unsigned group);

    std::string target_;
    std::string temp_;  // empty when written directly
    int tempSlot_ = -1;
    std::FILE *file_ = nullptr;
    bool committed_ = false;
    std::string error_;
};

// The path a chain of symbolic links at `path` ends at (the path itself when it is not a
// link), or empty with `error` set for a loop.
std::string followLinks(const std::string &path, std::string &error);

// The reason an OutputFile at `path` could not be made, found without writing anything
// (no folder, a folder in its place, a block device); empty when it can be.
std::string outputProblem(const std::string &path);

// "No such file or directory" and the like, for errno values.
std::string systemReason(int err);

}  // namespace voxira::image
