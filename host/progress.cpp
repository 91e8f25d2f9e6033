// progress.cpp: "[######----] 3/36 frames" at the start of the terminal's last line.
#include "host/progress.h"

#include "host/cli_common.h"

#include <cstdio>
#include <unistd.h>

namespace voxira::host {

namespace {

// Redraws one progress bar in place on stderr. show() sets this flag and clearProgressLine()
// resets it, so a message printed with no bar drawn sends no escape codes.
bool lineDrawn = false;

}  // namespace

void clearProgressLine() {
    if (!lineDrawn) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    lineDrawn = false;
}

Progress::Progress(std::string unit, int total)
    : unit_(std::move(unit)), total_(total), shown_(verbosity() != Verbosity::Quiet && ::isatty(STDERR_FILENO)) {}

Progress::~Progress() { clearProgressLine(); }

void Progress::show(int done) {
    if (!shown_) return;
    constexpr int kWidth = 30;
    // Rounds down: 3 of 36 gives 3 * 30 / 36 = 2 marks. Keep done within 0 to total, or a string
    // length below goes negative.
    const int filled = total_ > 0 ? done * kWidth / total_ : kWidth;
    std::fprintf(stderr, "\r\033[K[%s%s] %d/%d %s", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kWidth - filled), '-').c_str(), done, total_, unit_.c_str());
    std::fflush(stderr);
    lineDrawn = true;
}

}  // namespace voxira::host
