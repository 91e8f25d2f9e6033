// temp_removal.cpp: a fixed table of paths read by the signal handler, which may only
// call async-signal-safe functions (unlink, rmdir, sigaction, raise).
#include "host/image/temp_removal.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace voxira::image {

namespace {

constexpr int kSlots = 32;
constexpr std::size_t kPathBytes = 4096;

struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 file, 3 folder
    char path[kPathBytes];
};

Slot slots[kSlots];
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void removeAndRaise(int sig) {
    // Files first, so that the folders holding them are empty.
    for (Slot &s : slots)
        if (s.state.load() == 2) ::unlink(s.path);
    for (Slot &s : slots)
        if (s.state.load() == 3) ::rmdir(s.path);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(sig, &plain, nullptr);
    raise(sig);
}

// Once, on first use; a signal the program was started ignoring (nohup) stays ignored.
void installHandlers() {
    for (int sig : kSignals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = removeAndRaise;
        sigemptyset(&act.sa_mask);
        for (int other : kSignals) sigaddset(&act.sa_mask, other);
        sigaction(sig, &act, nullptr);
    }
}

}  // namespace

int rememberTemporary(const char *path, bool folder) {
    static std::once_flag installed;
    std::call_once(installed, installHandlers);
    const std::size_t length = std::strlen(path);
    if (length >= kPathBytes) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (!slots[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(slots[i].path, path, length + 1);
        slots[i].state.store(folder ? 3 : 2);
        return i;
    }
    return -1;
}

void forgetTemporary(int slot) {
    if (slot >= 0 && slot < kSlots) slots[slot].state.store(0);
}

}  // namespace voxira::image
