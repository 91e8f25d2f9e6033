// image_test.cpp: palette PNGs read back as written, and failed writes that leave no file.
#include "host/image/gif.h"
#include "host/image/png.h"

#include <gtest/gtest.h>
#include <gif_lib.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using namespace voxira::image;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() /
               ("voxira-image-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

Palette rampPalette() {
    Palette p;
    for (int i = 0; i < 256; ++i)
        p[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                static_cast<std::uint8_t>(i * 7)};
    return p;
}

// Reads a PNG back as RGB, top-down, tightly packed.
std::vector<std::uint8_t> readRgb(const fs::path &file, int &width, int &height) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, file.c_str())) return {};
    img.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return {};
    width = static_cast<int>(img.width);
    height = static_cast<int>(img.height);
    return rgb;
}

}  // namespace

// A 6 x 5 asymmetric image with padding at the end of each row: a flip, a transpose or
// a stride mistake all change some pixel.
TEST(PngWriter, ReadsBackWhatWasWrittenHonouringStride) {
    TempDir dir;
    const int w = 6, h = 5, stride = 8;
    std::vector<std::uint8_t> pixels(stride * h, 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[y * stride + x] = static_cast<std::uint8_t>(y * 40 + x * 3 + 1);
    Palette pal = rampPalette();
    fs::path file = dir.path / "f.png";

    WriteResult r = writePng(file, {w, h, stride, pixels.data(), &pal});
    ASSERT_TRUE(r) << r.error;

    int rw = 0, rh = 0;
    std::vector<std::uint8_t> rgb = readRgb(file, rw, rh);
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb &c = pal[pixels[y * stride + x]];
            const std::uint8_t *got = &rgb[(y * w + x) * 3];
            EXPECT_EQ(got[0], c.r) << x << "," << y;
            EXPECT_EQ(got[1], c.g) << x << "," << y;
            EXPECT_EQ(got[2], c.b) << x << "," << y;
        }
    for (const auto &e : fs::directory_iterator(dir.path)) EXPECT_EQ(e.path(), file);
}

TEST(PngWriter, FailedWriteNamesReasonAndKeepsTheOldFile) {
    TempDir dir;
    Palette pal = rampPalette();
    std::vector<std::uint8_t> pixels(4, 1);

    WriteResult missingDir = writePng(dir.path / "no" / "such" / "f.png", {2, 2, 2, pixels.data(), &pal});
    EXPECT_FALSE(missingDir);
    EXPECT_NE(missingDir.error.find("No such file"), std::string::npos) << missingDir.error;

    fs::path existing = dir.path / "keep.png";
    std::ofstream(existing) << "previous";
    WriteResult bad = writePng(existing, {2, 2, 1, pixels.data(), &pal});  // stride < width
    EXPECT_FALSE(bad);
    EXPECT_FALSE(bad.error.empty());
    std::ifstream in(existing);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "previous");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}), 1);
}

// Two frames of the same asymmetric image, the second shifted by one index: both come
// back in order, with the palette and the loop, and nothing appears until finish().
TEST(GifWriter, FramesReadBackInOrderOnlyAfterFinish) {
    TempDir dir;
    const int w = 6, h = 5;
    std::vector<std::uint8_t> a(w * h), b(w * h);
    for (int i = 0; i < w * h; ++i) a[i] = static_cast<std::uint8_t>(i * 5), b[i] = static_cast<std::uint8_t>(i * 5 + 1);
    Palette pal = rampPalette();
    fs::path file = dir.path / "spin.gif";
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
    ASSERT_EQ(DGifSlurp(g), GIF_OK);
    ASSERT_EQ(g->ImageCount, 2);
    EXPECT_EQ(g->SWidth, w);
    EXPECT_EQ(g->SHeight, h);
    ASSERT_NE(g->SColorMap, nullptr);
    EXPECT_EQ(g->SColorMap->Colors[200].Red, pal[200].r);
    EXPECT_EQ(g->SColorMap->Colors[200].Blue, pal[200].b);
    for (int i = 0; i < w * h; ++i) {
        EXPECT_EQ(g->SavedImages[0].RasterBits[i], a[i]);
        EXPECT_EQ(g->SavedImages[1].RasterBits[i], b[i]);
    }
    GraphicsControlBlock gcb;
    ASSERT_EQ(DGifSavedExtensionToGCB(g, 1, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DelayTime, 7);
    DGifCloseFile(g, &err);
}

TEST(GifWriter, AbandonedWriterLeavesNoFile) {
    TempDir dir;
    Palette pal = rampPalette();
    std::vector<std::uint8_t> a(16, 3);
    {
        GifWriter gif(dir.path / "spin.gif", 4, 4, pal, 5);
        ASSERT_TRUE(gif.addFrame(a.data(), 4));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}), 0);
}
