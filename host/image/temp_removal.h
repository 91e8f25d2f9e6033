// temp_removal.h: temporary files and folders that an interrupt (SIGINT, SIGTERM,
// SIGHUP) must not leave behind. The handler removes what is registered, then lets the
// signal end the program as it would have.
#pragma once

namespace voxira::image {

// Registers `path` (a file, or with `folder` an empty folder once its files are gone)
// for removal on an interrupt; returns a slot for forgetTemporary, or -1 when the table
// is full or the path too long (the path then simply is not cleaned up on a signal).
int rememberTemporary(const char *path, bool folder = false);
// The path is gone or kept: the handler leaves it alone from now on.
void forgetTemporary(int slot);

}  // namespace voxira::image
