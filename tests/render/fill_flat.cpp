// fill_flat.cpp: the flat fill's pixels, clipping, row orders and buffer bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fill_frame.h"
#include "voxira/voxira1.h"

namespace voxira::test {
namespace {

constexpr int16_t kInk = 7;

void paintFlat(Frame &frame, const Shape &shape, int16_t index = kInk) {
    const PixelBuffer &b = frame.buffer();
    CPAINTPOLYGON(&shape.record, shape.points.data(), index, b.height, b.width, b.dibHeight, b.pitch,
                  frame.bits());
}

struct FlatCase {
    const char *name;
    Shape shape;
    int16_t height, width;
    std::vector<std::string> expected;  // picture rows 0..11, columns 0..15
};

class FlatPixels : public ::testing::TestWithParam<FlatCase> {};

TEST_P(FlatPixels, PaintsExactlyThesePixels) {
    const FlatCase &c = GetParam();
    Frame frame(c.height, c.width, -12, 16);
    paintFlat(frame, c.shape);
    EXPECT_EQ(frame.picture(12, 16), c.expected);
    EXPECT_TRUE(frame.intact());
}

// Every case also draws into a frame whose 12 stored rows of 16 bytes let the test see
// what lies just outside the paint area.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlatPixels,
    ::testing::Values(
        FlatCase{"Triangle", Shape{{0, 0}, {4, 4}, {0, 4}}, 20, 15,
                 pictureOf({{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 0, 4}, {4, 0, 4}}, 12, 16)},
        FlatCase{"TallTriangle", Shape{{5, 0}, {10, 10}, {0, 10}}, 20, 15,
                 pictureOf({{0, 5, 5}, {1, 4, 6}, {2, 4, 6}, {3, 3, 7}, {4, 3, 7}, {5, 2, 8},
                            {6, 2, 8}, {7, 1, 9}, {8, 1, 9}, {9, 0, 10}, {10, 0, 10}},
                           12, 16)},
        FlatCase{"Rectangle", Shape{{0, 0}, {8, 0}, {8, 2}, {0, 2}}, 20, 15,
                 pictureOf({{0, 0, 8}, {1, 0, 8}, {2, 0, 8}}, 12, 16)},
        FlatCase{"TriangleCounterClockwise", Shape{{0, 0}, {0, 4}, {4, 4}}, 20, 15,
                 pictureOf({{0, 0, 0}}, 12, 16)},
        FlatCase{"RectangleCounterClockwise", Shape{{0, 0}, {0, 2}, {8, 2}, {8, 0}}, 20, 15,
                 pictureOf({{0, 0, 8}}, 12, 16)},
        // Shallow edges widen the span on their outer side by the whole run per row.
        FlatCase{"ShallowRightEdge", Shape{{0, 0}, {12, 2}, {0, 2}}, 20, 15,
                 pictureOf({{0, 0, 6}, {1, 0, 12}, {2, 0, 12}}, 12, 16)},
        FlatCase{"ShallowLeftEdge", Shape{{12, 0}, {12, 2}, {0, 2}}, 20, 15,
                 pictureOf({{0, 6, 12}, {1, 0, 12}, {2, 0, 12}}, 12, 16)},
        // Clipping: rows from height - 3 down are never painted.
        FlatCase{"ClippedBelow", Shape{{0, 0}, {6, 0}, {6, 9}, {0, 9}}, 8, 15,
                 pictureOf({{0, 0, 6}, {1, 0, 6}, {2, 0, 6}, {3, 0, 6}, {4, 0, 6}}, 12, 16)},
        FlatCase{"ClippedLeft", Shape{{-5, 1}, {3, 1}, {3, 3}, {-5, 3}}, 20, 15,
                 pictureOf({{1, 0, 3}, {2, 0, 3}, {3, 0, 3}}, 12, 16)},
        FlatCase{"ClippedRightAtWidth", Shape{{6, 0}, {14, 0}, {14, 2}, {6, 2}}, 20, 10,
                 pictureOf({{0, 6, 10}, {1, 6, 10}, {2, 6, 10}}, 12, 16)},
        // Rows above the picture still advance the edges: the tall triangle moved up by
        // four rows shows its lower seven rows unchanged.
        FlatCase{"ClippedAbove", Shape{{5, -4}, {10, 6}, {0, 6}}, 20, 15,
                 pictureOf({{0, 3, 7}, {1, 2, 8}, {2, 2, 8}, {3, 1, 9}, {4, 1, 9}, {5, 0, 10},
                            {6, 0, 10}},
                           12, 16)}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(FlatFill, AddressesRowsBottomUpAndTopDown) {
    const Shape dot{{5, 0}, {5, 0}, {5, 0}};
    for (int32_t dibHeight : {200, -200}) {
        Frame frame(200, 320, dibHeight, 320);
        paintFlat(frame, dot);
        const std::size_t expected = dibHeight > 0 ? 199 * 320 + 5 : 5;
        for (std::size_t i = 0; i < frame.size(); ++i)
            ASSERT_EQ(frame.byte(i), i == expected ? kInk : 0) << "dibHeight " << dibHeight << " byte " << i;
        EXPECT_TRUE(frame.intact());
    }
}

TEST(FlatFill, WritesTheLowByteOfThePaletteIndex) {
    Frame frame(20, 15, -12, 16);
    paintFlat(frame, Shape{{0, 0}, {3, 0}, {3, 1}, {0, 1}}, 300);
    EXPECT_EQ(frame.at(2, 1), 44);
}

// A span reaching column width on the last stored row, with pitch equal to width,
// ends one byte past the buffer: that byte is skipped, everything else is written
// (on earlier rows the byte is the next row's first).
TEST(FlatFill, SkipsTheByteBeyondTheLastStoredRow) {
    Frame frame(8, 8, 0, 8);  // dibHeight 0: height - 3 = 5 stored rows, top-down
    paintFlat(frame, Shape{{0, 0}, {20, 0}, {20, 9}, {0, 9}});
    for (std::size_t i = 0; i < frame.size(); ++i) ASSERT_EQ(frame.byte(i), kInk) << i;
    EXPECT_TRUE(frame.intact());
}

// A bottom-up buffer with fewer stored rows than the paint area: rows that would lie
// before the first byte are skipped, the stored ones painted.
TEST(FlatFill, SkipsRowsBeforeTheBuffer) {
    Frame frame(40, 8, 4, 9);  // 37 stored rows by the paint-area rule, addressed from row 3
    paintFlat(frame, Shape{{0, 0}, {8, 0}, {8, 30}, {0, 30}});
    for (int y = 0; y <= 3; ++y)
        for (int x = 0; x <= 8; ++x) ASSERT_EQ(frame.at(x, y), kInk) << x << "," << y;
    EXPECT_TRUE(frame.intact());
}

TEST(FlatFill, RefusesRecordsWithTooManyCorners) {
    Frame frame(20, 15, -12, 16);
    Shape shape{{0, 0}, {3, 0}, {3, 3}, {0, 3}};
    for (int16_t last : {int16_t{-1}, int16_t{7}, int16_t{300}}) {
        shape.record.last = last;
        paintFlat(frame, shape);
    }
    EXPECT_EQ(frame.picture(12, 16), pictureOf({}, 12, 16));
    EXPECT_TRUE(frame.intact());
}

}  // namespace
}  // namespace voxira::test
