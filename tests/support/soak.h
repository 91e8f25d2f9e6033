// soak.h: what the soak tests share: how long they run, and the heap's bytes in use
// measured so that a leak of a few bytes shows.
#pragma once

#include <gtest/gtest.h>

#include <malloc.h>
#include <pthread.h>

#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of bytes allocated and not yet freed (its header does
// not come with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace voxira::test {

// Frames of the soak in all: VOXIRA_SOAK_FRAMES when it is a positive number, else
// `standard`. Every soak takes its length from it (the BSP soak a round per ten frames).
inline long soakFrames(long standard) {
    const char *text = std::getenv("VOXIRA_SOAK_FRAMES");
    const long frames = text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : 0;
    return frames > 0 ? frames : standard;
}

// Bytes the program holds on the heap now. The sanitizer's allocator keeps its own
// books, which the C library's figures do not see.
inline std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// Runs `work` on a thread of its own. The thread's exit hands the blocks it freed but
// kept cached back to the heap, so the C library's count of bytes in use is exact; the
// thread is started without a block of the heap for its start, so that none is taken
// from this thread's cache either.
template <class Work>
void onItsOwnThread(Work work) {
    pthread_t thread;
    auto run = [](void *w) -> void * {
        (*static_cast<Work *>(w))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, nullptr, run, &work), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

}  // namespace voxira::test
