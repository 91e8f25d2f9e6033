// fill_fence_test.cpp: the fills touch no byte outside the host's buffer, not even to put
// back what they read: the buffer sits against pages that fault on any access.
//
// Guard bytes cannot show a wide store that writes back bytes it read past the buffer,
// since the bytes come back unchanged; a page without access rights does.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <random>

#include "fill_frame.h"

namespace voxira::test {
namespace {

// `size` bytes of host buffer placed against an inaccessible page: its end touching the
// page after it, or its start touching the page before it.
class FencedBuffer {
public:
    enum class Side { End, Start };

    FencedBuffer(std::size_t size, Side side) {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t body = (size + page_ - 1) / page_ * page_;
        length_ = body + 2 * page_;
        void *p = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        base_ = static_cast<uint8_t *>(p);
        mprotect(base_, page_, PROT_NONE);
        mprotect(base_ + page_ + body, page_, PROT_NONE);
        bits_ = side == Side::End ? base_ + page_ + body - size : base_ + page_;
    }
    ~FencedBuffer() {
        if (base_) munmap(base_, length_);
    }
    FencedBuffer(const FencedBuffer &) = delete;
    FencedBuffer &operator=(const FencedBuffer &) = delete;

    uint8_t *bits() const { return bits_; }

private:
    std::size_t page_ = 0, length_ = 0;
    uint8_t *base_ = nullptr, *bits_ = nullptr;
};

// A polygon whose spans run to the buffer's first or last stored byte: for a top-down
// buffer whose rows are width + 1 bytes, the last stored row at column width is the
// buffer's last byte; bottom-up, that row is picture row 0.
FillCall edgeCall(std::mt19937 &random, bool bottomUp, FencedBuffer::Side side) {
    std::uniform_int_distribution<int> coin(0, 1), across(1, 80), tall(0, 6);
    FillCall c;
    c.width = int16_t(std::uniform_int_distribution<int>(40, 200)(random));
    c.height = int16_t(std::uniform_int_distribution<int>(8, 40)(random));
    c.pitch = c.width + 1;
    c.dibHeight = bottomUp ? c.height - 3 : -(c.height - 3);
    const int lastRow = c.height - 4;
    // Which picture row holds the buffer's last byte, and which its first.
    const int endRow = bottomUp ? 0 : lastRow, startRow = bottomUp ? lastRow : 0;
    const int row = side == FencedBuffer::Side::End ? endRow : startRow;
    const int span = across(random);
    const bool atRight = side == FencedBuffer::Side::End;
    const int x1 = atRight ? c.width + coin(random) * 3 : -coin(random) * 3;
    const int x0 = atRight ? x1 - span : x1 + span;
    const int up = row == 0 ? tall(random) : -tall(random);
    // A triangle with one edge along `row` from x0 to x1 and its third corner off that
    // row; wound clockwise on the screen whichever way it points.
    ScreenPoint a{int16_t(std::min(x0, x1)), int16_t(row)}, b{int16_t(std::max(x0, x1)), int16_t(row)};
    ScreenPoint apex{int16_t((x0 + x1) / 2), int16_t(row + (up == 0 ? 1 : up))};
    c.points = apex.y > row ? std::vector<ScreenPoint>{a, b, apex} : std::vector<ScreenPoint>{apex, b, a};
    c.polygon.last = 2;
    c.polygon.colour = 40;
    for (int16_t k = 0; k < 3; ++k) {
        c.polygon.vertex[k] = k;
        const int16_t nx = int16_t(std::uniform_int_distribution<int>(-600, 600)(random));
        c.view.push_back({c.points[k].x, c.points[k].y, int16_t(-50 + 40 * k), nx, 300, -700});
    }
    c.light = {0, 0, 0, -300, 400, -800};
    c.paletteIndex = 77;
    c.bandLength = 16;
    c.bandFirst = 16;
    c.viewRight = 100;
    c.cueDepth = 400;
    c.shades.resize(16);
    for (int i = 0; i < 16; ++i) c.shades[i] = int16_t(i);
    c.table.resize(1025);
    for (int i = 0; i <= 1024; ++i) c.table[i] = int32_t(i) << 18;
    return c;
}

TEST(FencedBuffer, NoFillTouchesABytePastEitherEnd) {
    for (SpanIsa isa : kEveryPath) {
        PathScope path(isa);
        if (!path.taken()) continue;
        for (FillKind kind : {FillKind::Flat, FillKind::Gouraud, FillKind::Phong})
            for (bool bottomUp : {false, true})
                for (FencedBuffer::Side side : {FencedBuffer::Side::End, FencedBuffer::Side::Start}) {
                    std::mt19937 random(unsigned(1000 * int(isa) + 100 * int(kind) + 10 * bottomUp + int(side)));
                    for (int n = 0; n < 300; ++n) {
                        const FillCall c = edgeCall(random, bottomUp, side);
                        FencedBuffer fence(std::size_t(c.sizeBytes()), side);
                        ASSERT_NE(fence.bits(), nullptr);
                        // A stray access faults and ends the program: the test fails then.
                        paintFill(kind, c, fence.bits());
                    }
                }
    }
}

}  // namespace
}  // namespace voxira::test
