// temp_removal.h: temporary files and folders that an interrupt (SIGINT, SIGTERM,
// SIGHUP) must not leave behind. The handler removes what is registered, then lets the
// signal end the program as it would have.
#pragma once

#include <csignal>

namespace voxira::image {

// A temporary file or folder coming into being: while this lives, the calling thread
// holds the interrupts back and a slot of the table is claimed, so that an interrupt,
// whichever thread takes it, comes either before the path exists or after it is
// registered, never between the two. Make the path, then hand it to made().
class TemporaryBeingMade {
public:
    TemporaryBeingMade();
    ~TemporaryBeingMade();
    TemporaryBeingMade(const TemporaryBeingMade &) = delete;
    TemporaryBeingMade &operator=(const TemporaryBeingMade &) = delete;

    // Registers `path` (a file, or with `folder` an empty folder once its files are gone)
    // for removal on an interrupt; returns a slot for forgetTemporary, or -1 when the
    // table is full or the path too long (the path then simply is not cleaned up on a
    // signal).
    int made(const char *path, bool folder = false);

private:
    sigset_t held_;
    int slot_;
};

// The path is gone or kept: the handler leaves it alone from now on.
void forgetTemporary(int slot);

}  // namespace voxira::image
