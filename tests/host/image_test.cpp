// image_test.cpp: palette PNGs read back as written, and failed writes that leave no file.
#include "host/image/gif.h"
#include "host/image/png.h"
#include "support.h"

#include <gtest/gtest.h>
#include <gif_lib.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using namespace voxira::image;
using namespace voxira::test;

namespace {

// Red equals the index, so no two entries share a colour and a pixel written with the wrong index
// reads back wrong. Blue wraps at 256: entry 200 is (200, 55, 120), since 1400 - 5 * 256 = 120.
Palette rampPalette() {
    Palette p;
    for (int i = 0; i < 256; ++i)
        p[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                static_cast<std::uint8_t>(i * 7)};
    return p;
}

}  // namespace

// A 6 x 5 asymmetric image with padding at the end of each row: a flip, a transpose or
// a stride mistake all change some pixel.
TEST(PngWriter, ReadsBackWhatWasWrittenHonouringStride) {
    Scratch s;
    const int w = 6, h = 5, stride = 8;
    // The padding value 0xEE is 238, while the largest pixel below is 4 * 40 + 5 * 3 + 1 = 176, so
    // padding taken for a pixel cannot match. Within a row the values span 15, less than the 40
    // between rows, so all 30 pixels differ.
    std::vector<std::uint8_t> pixels(stride * h, 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[y * stride + x] = static_cast<std::uint8_t>(y * 40 + x * 3 + 1);
    Palette pal = rampPalette();
    fs::path file = s.dir / "f.png";

    WriteResult r = writePng(file, {w, h, stride, pixels.data(), &pal});
    ASSERT_TRUE(r) << r.error;

    int rw = 0, rh = 0;
    std::vector<std::uint8_t> rgb = readRgb(file, rw, rh);
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb &c = pal[pixels[y * stride + x]];
            // The picture read back is packed at w * 3 bytes a row, so it is indexed by w where
            // the source needs stride.
            const std::uint8_t *got = &rgb[(y * w + x) * 3];
            EXPECT_EQ(got[0], c.r) << x << "," << y;
            EXPECT_EQ(got[1], c.g) << x << "," << y;
            EXPECT_EQ(got[2], c.b) << x << "," << y;
        }
    // The finished picture must be the only entry: a leftover working file beside it fails here.
    for (const auto &e : fs::directory_iterator(s.dir)) EXPECT_EQ(e.path(), file);
}

TEST(PngWriter, FailedWriteNamesReasonAndKeepsTheOldFile) {
    Scratch s;
    Palette pal = rampPalette();
    std::vector<std::uint8_t> pixels(4, 1);

    WriteResult missingDir = writePng(s.dir / "no" / "such" / "f.png", {2, 2, 2, pixels.data(), &pal});
    EXPECT_FALSE(missingDir);
    EXPECT_NE(missingDir.error.find("No such file"), std::string::npos) << missingDir.error;

    fs::path existing = s.dir / "keep.png";
    std::ofstream(existing) << "previous";
    WriteResult bad = writePng(existing, {2, 2, 1, pixels.data(), &pal});  // stride < width
    EXPECT_FALSE(bad);
    EXPECT_FALSE(bad.error.empty());
    std::ifstream in(existing);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "previous");
    // One entry means the refused write left nothing beside the old file.
    EXPECT_EQ(std::distance(fs::directory_iterator(s.dir), fs::directory_iterator{}), 1);
}

// Two frames of the same asymmetric image, the second shifted by one index: both come
// back in order, with the palette and the loop, and nothing appears until finish().
TEST(GifWriter, FramesReadBackInOrderOnlyAfterFinish) {
    Scratch s;
    const int w = 6, h = 5;
    std::vector<std::uint8_t> a(w * h), b(w * h);
    // Values in a are multiples of 5 and those in b are one more, so swapped frames differ at
    // every pixel. The largest, 29 * 5 + 1 = 146, still fits a byte.
    for (int i = 0; i < w * h; ++i) a[i] = static_cast<std::uint8_t>(i * 5), b[i] = static_cast<std::uint8_t>(i * 5 + 1);
    Palette pal = rampPalette();
    fs::path file = s.dir / "spin.gif";
    {
        GifWriter gif(file, w, h, pal, 7);
        ASSERT_TRUE(gif.addFrame(a.data(), w));
        ASSERT_TRUE(gif.addFrame(b.data(), w));
        EXPECT_FALSE(fs::exists(file));
        WriteResult done = gif.finish();
        ASSERT_TRUE(done) << done.error;
    }
    int err = 0;
    GifFileType *g = DGifOpenFileName(file.c_str(), &err);
    ASSERT_NE(g, nullptr);
    // Opening reads only the screen description and global colour table; the images and their
    // extensions are available only after the slurp.
    ASSERT_EQ(DGifSlurp(g), GIF_OK);
    ASSERT_EQ(g->ImageCount, 2);
    EXPECT_EQ(g->SWidth, w);
    EXPECT_EQ(g->SHeight, h);
    ASSERT_NE(g->SColorMap, nullptr);
    // No pixel uses index 200, so this also shows that unused palette entries are written.
    EXPECT_EQ(g->SColorMap->Colors[200].Red, pal[200].r);
    EXPECT_EQ(g->SColorMap->Colors[200].Blue, pal[200].b);
    for (int i = 0; i < w * h; ++i) {
        EXPECT_EQ(g->SavedImages[0].RasterBits[i], a[i]);
        EXPECT_EQ(g->SavedImages[1].RasterBits[i], b[i]);
    }
    GraphicsControlBlock gcb;
    // The delay, in hundredths of a second, is kept per image; index 1 is the second frame.
    ASSERT_EQ(DGifSavedExtensionToGCB(g, 1, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DelayTime, 7);
    DGifCloseFile(g, &err);
}

TEST(GifWriter, AbandonedWriterLeavesNoFile) {
    Scratch s;
    Palette pal = rampPalette();
    std::vector<std::uint8_t> a(16, 3);
    {
        // The scope ends without finish(), so the count below sees what the destructor leaves
        // after a frame was accepted.
        GifWriter gif(s.dir / "spin.gif", 4, 4, pal, 5);
        ASSERT_TRUE(gif.addFrame(a.data(), 4));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(s.dir), fs::directory_iterator{}), 0);
}
