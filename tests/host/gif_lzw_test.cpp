// gif_lzw_test.cpp: our LZW coder makes, byte for byte, the image data the reference
// encoder (cgif) makes for the same pixels: seeded images that reach the table's
// clear, both row widths, strides and the smallest shapes, and rendered frames.
#include "host/default_scene.h"
#include "host/image/gif_lzw.h"
#include "host/session.h"

#include <cgif.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace voxira;

namespace {

int appendBytes(void *context, const std::uint8_t *bytes, std::size_t count) {
    auto *out = static_cast<std::vector<std::uint8_t> *>(context);
    out->insert(out->end(), bytes, bytes + count);
    return CGIF_OK;
}

// The reference: a whole one-image GIF with a 256-colour table from cgif, and its
// image data (code size, sub-blocks, terminator) cut out of it.
std::vector<std::uint8_t> referenceImageData(const std::uint8_t *pixels, std::ptrdiff_t stride, int w, int h) {
    std::vector<std::uint8_t> rect(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) std::memcpy(&rect[static_cast<std::size_t>(y * w)], pixels + y * stride, rect.size() / h);
    std::vector<std::uint8_t> palette(3 * 256), file;
    CGIF_Config config{};
    config.pGlobalPalette = palette.data();
    config.width = static_cast<std::uint16_t>(w);
    config.height = static_cast<std::uint16_t>(h);
    config.numGlobalPaletteEntries = 256;
    config.pWriteFn = appendBytes;
    config.pContext = &file;
    CGIF *gif = cgif_newgif(&config);
    if (!gif) return {};
    CGIF_FrameConfig frame{};
    frame.pImageData = rect.data();
    const bool ok = cgif_addframe(gif, &frame) == CGIF_OK;
    if (cgif_close(gif) != CGIF_OK || !ok) return {};
    // Header, screen, the 768-byte table, the loop extension; then extensions until the image.
    std::size_t at = 13 + 768;
    const auto pastSubBlocks = [&](std::size_t from) {
        while (from < file.size() && file[from] != 0) from += file[from] + 1u;
        return from + 1;
    };
    while (at < file.size() && file[at] == 0x21) at = pastSubBlocks(at + 2);
    if (at + 10 >= file.size() || file[at] != 0x2C) return {};
    const std::size_t end = pastSubBlocks(at + 11);
    return {file.begin() + static_cast<std::ptrdiff_t>(at + 10), file.begin() + static_cast<std::ptrdiff_t>(end)};
}

void expectSameAsReference(const std::uint8_t *pixels, std::ptrdiff_t stride, int w, int h) {
    std::vector<std::uint8_t> ours{0xAB};  // appended after what is there
    image::appendGifImageData(pixels, stride, w, h, ours);
    const std::vector<std::uint8_t> theirs = referenceImageData(pixels, stride, w, h);
    ASSERT_FALSE(theirs.empty());
    ASSERT_EQ(ours.front(), 0xAB);
    ours.erase(ours.begin());
    ASSERT_EQ(ours.size(), theirs.size());
    std::size_t first = 0;
    while (first < ours.size() && ours[first] == theirs[first]) ++first;
    EXPECT_EQ(first, ours.size()) << "first different byte";
}

struct Seeded {
    const char *what;
    int w, h, stride;
    int colours;  // drawn from the first `colours` indices, or spread over all 256
    bool spread;
    int run;      // longest stretch of one pattern
    int period;   // the pattern's colours: 1 for runs of one colour, 2 for alternations
};

// Noise of many colours fills the table within a few thousand pixels, so these clear
// it many times; 16 and 17 colours sit either side of the narrow rows. Runs and
// alternations about as long as the coder measures in one step, near the rows' ends
// too; alternations longer than the coder keeps, and dithering's patterns of four.
const Seeded kSeeded[] = {
    {"one pixel", 1, 1, 1, 1, false, 1, 1},
    {"one column", 1, 500, 3, 4, false, 3, 1},
    {"one row", 5000, 1, 5000, 3, false, 40, 1},
    {"one colour, long chains", 1500, 900, 1500, 1, false, 1, 1},
    {"two colours, noise", 400, 300, 400, 2, false, 1, 1},
    {"sixteen colours", 640, 480, 700, 16, false, 5, 1},
    {"seventeen colours", 640, 480, 640, 17, false, 5, 1},
    {"all colours, noise", 300, 200, 320, 256, false, 1, 1},
    {"spread colours, runs", 333, 257, 401, 12, true, 60, 1},
    {"runs either side of 64 pixels", 301, 700, 301, 4, false, 140, 1},
    {"alternations either side of 64 pixels", 301, 700, 320, 5, false, 140, 2},
    {"background and bands", 977, 611, 1024, 15, true, 3, 1},
    {"alternations", 700, 400, 700, 15, true, 300, 2},
    {"long alternations of three colours", 800, 600, 800, 3, false, 800, 2},
    {"alternations of sixteen colours", 500, 300, 512, 16, false, 90, 2},
    {"dithered bands", 977, 611, 977, 6, false, 40, 4},
};

TEST(GifLzw, SeededImagesCodeAsTheReferenceDoes) {
    for (const Seeded &c : kSeeded)
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(c.what) + " seed " + std::to_string(seed));
            std::mt19937 random(seed);
            std::vector<std::uint8_t> palette(static_cast<std::size_t>(c.colours));
            for (int i = 0; i < c.colours; ++i)
                palette[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.spread ? random() % 256 : i);
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.stride) * static_cast<std::size_t>(c.h), 0xFF);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w;) {
                    std::uint8_t pattern[4];
                    for (int i = 0; i < c.period; ++i) pattern[i] = palette[random() % palette.size()];
                    const int n = 1 + static_cast<int>(random() % static_cast<unsigned>(c.run));
                    for (int i = 0; i < n && x < c.w; ++i, ++x)
                        pixels[static_cast<std::size_t>(y * c.stride + x)] = pattern[i % c.period];
                }
            expectSameAsReference(pixels.data(), c.stride, c.w, c.h);
        }
}

// A thread whose tables were readied for smaller pictures, or for none, codes larger
// ones and ones of many colours after few as a thread that was not readied does.
TEST(GifLzw, ReadiedThreadsCodeAsTheReferenceDoes) {
    std::thread([] {
        image::prepareGifImageData(40, 30);
        std::mt19937 random(11);
        for (int colours : {15, 256, 3}) {
            SCOPED_TRACE(std::to_string(colours) + " colours");
            const int w = 900, h = 700;
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h));
            for (std::size_t i = 0; i < pixels.size();) {
                const auto colour = static_cast<std::uint8_t>(random() % static_cast<unsigned>(colours));
                for (auto n = static_cast<unsigned>(1 + random() % 30); n > 0 && i < pixels.size(); --n) pixels[i++] = colour;
            }
            expectSameAsReference(pixels.data(), w, w, h);
        }
    }).join();
}

// Colours that turn up late: rows of fifteen colours numbered as they come must take a
// fifteenth near the end, and start again with every colour known when a sixteenth
// comes there (on the last row, which the coder looks at first, and on the row before
// it, which it does not); new colours after the table has been cleared many times.
TEST(GifLzw, ColoursTurningUpLateCodeAsTheReferenceDoes) {
    struct Late {
        const char *what;
        int colours;     // noise of these from the start
        int lastPixels;  // then one new colour each on the last pixels of a row:
        int rowsFromEnd; // the last (0) or one before it
        int perRows;     // or, if not 0, a new colour every so many rows
    };
    const Late cases[] = {
        {"fifteenth colour on the last pixel", 14, 1, 0, 0},
        {"sixteenth colour on the last pixel", 15, 1, 0, 0},
        {"fifteenth and sixteenth on the last two", 14, 2, 0, 0},
        {"fifteenth colour at the end of the row before the last", 14, 1, 1, 0},
        {"sixteenth colour at the end of the row before the last", 15, 1, 1, 0},
        {"a new colour every 30 rows", 2, 0, 0, 30},
    };
    const int w = 311, h = 600;
    for (const Late &c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 random(7);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h));
        for (int y = 0; y < h; ++y) {
            const int colours = c.colours + (c.perRows ? y / c.perRows : 0);
            for (int x = 0; x < w; ++x)
                pixels[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(3 * (random() % colours));
        }
        for (int i = 0; i < c.lastPixels; ++i)
            pixels[static_cast<std::size_t>((h - c.rowsFromEnd) * w - 1 - i)] = static_cast<std::uint8_t>(200 + i);
        expectSameAsReference(pixels.data(), w, w, h);
    }
}

// Rendered frames of the built-in scene, whole and in a rectangle inside them, in every
// shading: the bands, dithering and background real frames are made of.
TEST(GifLzw, RenderedFramesCodeAsTheReferenceDoes) {
    for (host::Shading shading : host::kEveryShading)
        for (double turn : {0.0, 50.0, 130.0}) {
            SCOPED_TRACE(std::string(host::shadingName(shading)) + " " + std::to_string(turn));
            host::ViewOptions view;
            view.width = 400;
            view.height = 300;
            view.shading = shading;
            view.anglesDegrees.y = turn;
            host::Session s = host::openSession(host::defaultScene(), view);
            ASSERT_TRUE(s.renderer) << s.error;
            host::Frame f;
            s.renderer->render(view, f);
            expectSameAsReference(f.pixels.data(), f.width, f.width, f.height);
            expectSameAsReference(f.pixels.data() + 37 * f.width + 51, f.width, 293, 201);
        }
}

}  // namespace
