// import_cage.h: model files read in a child process of their own, held to limits, so
// that a hostile file can crash, hang or exhaust only that child.
#pragma once

#include "host/model_load.h"

#include <cstdint>
#include <string>

namespace voxira::host {

// The reader's limits. Unset (0), each follows the file's size: memory 4096 MiB and 16
// bytes more for every byte of the file, time 10 s and 1 s more for every started MiB.
struct ReaderLimits {
    std::uint64_t memoryMiB = 0;
    unsigned seconds = 0;  // of the wall clock, and of processor time
};

// The child's side: the limits set, the pipe end `answer` moved to descriptor 3 and every
// other descriptor closed, and any call that would write to or change a file, start a
// program or open a socket refused (EACCES). False when that could not all be done.
bool confineReader(int answer, const ReaderLimits &limits);

// The limits a file of `fileBytes` is read under, with the unset ones filled in.
ReaderLimits limitsFor(const ReaderLimits &asked, std::uintmax_t fileBytes);

// loadModel() in a child process: limited in memory, processor and wall-clock time,
// without core files, and unable to write anything but its answer to the program, which
// checks that answer before it believes it. A child that dies, runs out of memory or
// time, or answers in a broken form comes back as ok = false with
// "the model reader failed (crashed|ran out of memory|took longer than N s)".
LoadResult loadModelCaged(const std::string &path, const ReaderLimits &limits = {});

}  // namespace voxira::host
