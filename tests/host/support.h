// support.h: what the host's tests share: a scratch directory per test, runs of the
// voxira program through the shell, and PNG files read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace voxira::test {

// An empty directory of the running test's own, removed with everything in it at the end.
struct Scratch {
    std::filesystem::path dir;
    Scratch();
    ~Scratch();
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
};

std::string slurp(const std::filesystem::path &file);
int lines(const std::string &text);  // the line ends in it

struct ProgramRun {
    int status = -1;  // exit status, 128 + signal, or -1 when it had to be stopped
    std::string out, err;
};

// A path as one word for the shell, in single quotes (test paths hold none).
std::string quoted(const std::filesystem::path &p);

// `voxira ARGS` through the shell, so ARGS are words as typed (quote paths); standard
// output and error are kept. With `seconds`, a run that takes longer is stopped.
ProgramRun runVoxira(const std::string &args, int seconds = 0);

// A shell command line through `sh -c`, in which $VOXIRA names the program (for pipes,
// redirections and the environment of a run); standard output and error are kept.
ProgramRun runShell(const std::string &command, int seconds = 0);

// The program refused its input as users see it: the exit status, and one line on
// standard error in the program's own error form.
void expectRefused(const ProgramRun &r, int status);

// The size in a PNG file's header; false when it is not a PNG that can be read.
bool pngSize(const std::filesystem::path &file, int &width, int &height);
// A PNG file as RGB, top-down, tightly packed; empty when it cannot be read.
std::vector<std::uint8_t> readRgb(const std::filesystem::path &file, int &width, int &height);

}  // namespace voxira::test
