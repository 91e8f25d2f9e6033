// platform_threads_test.cpp: device contexts and pens made, drawn with and ended from
// eight threads at once, each on its own bitmaps, give what one thread gives alone;
// under ThreadSanitizer, the tables of handles they share are shown to be guarded.
#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

#include "voxira/platform.h"
#if __has_include("platform/gdi.h")
#include "platform/gdi.h"  // the drawing calls, where they are not in the public header
#endif

namespace voxira::test {
namespace {

constexpr int kThreads = 8, kRounds = 40;
constexpr int16_t kWidth = 96, kHeight = 64;

std::vector<std::uint8_t> grey() {
    std::vector<std::uint8_t> palette(768);
    for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<std::uint8_t>(i);
    return palette;
}

// Rounds of a whole drawing life; the window's bytes of the last, and whether every
// call did what it should.
std::vector<std::uint8_t> drawRounds(int job, bool &allSucceeded) {
    const std::vector<std::uint8_t> palette = grey();
    std::vector<std::uint8_t> bitmap(kWidth * kHeight), window(kWidth * kHeight);
    allSucceeded = true;
    for (int round = 0; round < kRounds; ++round) {
        const int16_t dc = voxira_create_bitmap_dc(kHeight, kWidth, -kHeight, kWidth, bitmap.data(), palette.data());
        const int16_t win = voxira_create_window_dc(kHeight, kWidth, -kHeight, kWidth, window.data(), palette.data());
        const int16_t level = static_cast<int16_t>(40 + 20 * job + round % 5);
        const int16_t pen = voxira_create_pen(VOXIRA_PS_SOLID, 1, VOXIRA_RGB(level, level, level));
        const int16_t stock = voxira_select_object(dc, pen);
        const VoxiraPoint outline[] = {{static_cast<int16_t>(job), 2}, {80, static_cast<int16_t>(10 + round % 30)},
                                       {40, 60}, {static_cast<int16_t>(job), 2}};
        allSucceeded = allSucceeded && dc && win && pen && stock == VOXIRA_STOCK_PEN &&
                       voxira_pat_blt(dc, 0, 0, kWidth, kHeight, VOXIRA_BLACKNESS) &&
                       voxira_polyline(dc, outline, 4) &&
                       voxira_bit_blt(win, 0, 0, kWidth, kHeight, dc, 0, 0) &&
                       voxira_select_object(dc, stock) == pen && voxira_delete_object(pen) &&
                       voxira_destroy_dc(dc) && voxira_destroy_dc(win);
    }
    return window;
}

TEST(ReentrantPlatform, DeviceContextsAndPensFromEightThreadsGiveWhatOneThreadGives) {
    std::vector<std::vector<std::uint8_t>> together(kThreads);
    std::vector<char> succeeded(kThreads);
    {
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int job = 0; job < kThreads; ++job)
            threads.emplace_back([&, job] {
                start.arrive_and_wait();
                bool ok = false;
                together[job] = drawRounds(job, ok);
                succeeded[job] = ok;
            });
        for (std::thread &t : threads) t.join();
    }
    for (int job = 0; job < kThreads; ++job) {
        SCOPED_TRACE(testing::Message() << "job " << job);
        EXPECT_TRUE(succeeded[job]);
        bool ok = false;
        EXPECT_EQ(together[job], drawRounds(job, ok));
        EXPECT_TRUE(ok);
    }
    EXPECT_NE(together[0], together[1]);
}

}  // namespace
}  // namespace voxira::test
