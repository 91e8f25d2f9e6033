// temp_removal.cpp: a fixed table of paths read by the signal handler, which may only
// call async-signal-safe functions (unlink, rmdir, sigaction, raise) and lock-free
// atomics.
#include "host/image/temp_removal.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace voxira::image {

namespace {

constexpr int kSlots = 32;
constexpr std::size_t kPathBytes = 4096;

struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being made, 2 file, 3 folder
    char path[kPathBytes];
};

Slot slots[kSlots];
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The state of a slot once no thread is making its path. A path being made is made by
// a thread that holds the interrupts back, so never by the one running the handler: it
// runs on and settles the slot in a moment.
int settled(const Slot &s) {
    int state = s.state.load();
    while (state == 1) state = s.state.load();
    return state;
}

void removeAndRaise(int sig) {
    // Files first, so that the folders holding them are empty.
    for (Slot &s : slots)
        if (settled(s) == 2) ::unlink(s.path);
    for (Slot &s : slots)
        if (settled(s) == 3) ::rmdir(s.path);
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

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' states");

// The first free slot, marked as being made, or -1.
int claimSlot() {
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (slots[i].state.compare_exchange_strong(expected, 1)) return i;
    }
    return -1;
}

}  // namespace

TemporaryBeingMade::TemporaryBeingMade() {
    static std::once_flag installed;
    std::call_once(installed, installHandlers);
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (int sig : kSignals) sigaddset(&interrupts, sig);
    pthread_sigmask(SIG_BLOCK, &interrupts, &held_);
    slot_ = claimSlot();
}

TemporaryBeingMade::~TemporaryBeingMade() {
    if (slot_ >= 0) slots[slot_].state.store(0);  // nothing was made
    pthread_sigmask(SIG_SETMASK, &held_, nullptr);  // an interrupt held back is taken now
}

int TemporaryBeingMade::made(const char *path, bool folder) {
    const int slot = slot_;
    if (slot < 0) return -1;
    slot_ = -1;
    const std::size_t length = std::strlen(path);
    if (length >= kPathBytes) {
        slots[slot].state.store(0);
        return -1;
    }
    std::memcpy(slots[slot].path, path, length + 1);
    slots[slot].state.store(folder ? 3 : 2);
    return slot;
}

void forgetTemporary(int slot) {
    if (slot >= 0 && slot < kSlots) slots[slot].state.store(0);
}

}  // namespace voxira::image
