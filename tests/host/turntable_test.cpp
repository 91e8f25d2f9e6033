// turntable_test.cpp: the turn written on several threads is the file one thread
// writes, byte for byte, in every ordering and both formats; and each frame, put
// together from its changed rectangle over the frames before, is the frame a fresh
// renderer draws from that view.
#include "host/default_scene.h"
#include "host/session.h"
#include "host/turntable.h"
#include "support.h"
#include "voxira/platform.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <webp/demux.h>

#include <cstring>

using namespace voxira::host;
using voxira::test::Scratch;
using voxira::test::slurp;

namespace {

constexpr int kFrames = 12;

ViewOptions smallView(Order order) {
    ViewOptions view;
    view.width = 160;
    view.height = 120;
    view.grid = true;
    view.order = order;
    // One framing for the whole turn, as the command line frames it; the model fills
    // the picture's limiting side, so parts of it leave the picture as it turns.
    for (int i = 0; i < kFrames; ++i) view.framedTurns.push_back({20, 30 + 360.0 * i / kFrames, 0});
    view.anglesDegrees = view.framedTurns.front();
    view.fill = 1.1;
    return view;
}

const voxira::image::AnimationFormat &formatNamed(const std::string &name) {
    std::string error;
    return *voxira::image::animationFormatFor("", name, error);
}

std::string turn(const ViewOptions &view, const std::string &path, const char *format, unsigned threads) {
    Session s = openSession(defaultScene(), view);
    if (!s.renderer) return s.error;
    const TurntableResult r = writeTurntable(*s.renderer, view, path, formatNamed(format), {kFrames, 5, threads}, nullptr);
    return r.error;
}

// Frame i as a renderer of its own draws it.
Frame freshFrame(const ViewOptions &view, int i) {
    ViewOptions v = view;
    v.anglesDegrees = view.framedTurns[static_cast<std::size_t>(i)];
    Session s = openSession(defaultScene(), v);
    Frame f;
    if (s.renderer) s.renderer->render(v, f);
    return f;
}

TEST(Turntable, ThreadsWriteTheFileOneThreadWrites) {
    const Scratch scratch;
    for (Order order : {Order::Depth, Order::Hidden, Order::Bsp})
        for (const char *format : {"gif", "webp"}) {
            SCOPED_TRACE(std::string(orderName(order)) + " " + format);
            const std::string one = (scratch.dir / "one").string(), many = (scratch.dir / "many").string();
            ASSERT_EQ(turn(smallView(order), one, format, 1), "");
            // Runs of two or three frames, and runs of one: each run's first frame waits
            // for the run before to hand over its last.
            for (unsigned threads : {5u, static_cast<unsigned>(kFrames)}) {
                ASSERT_EQ(turn(smallView(order), many, format, threads), "");
                EXPECT_EQ(slurp(one), slurp(many)) << threads << " threads";
            }
        }
}

// More threads than the platform has device contexts for: the turn takes as many
// renderers as it can hold, and the file is still the one a single thread writes.
TEST(Turntable, MoreThreadsThanThePlatformHasSurfacesFor) {
    const Scratch scratch;
    constexpr int kLongTurn = VOXIRA_MAX_SURFACES;
    ViewOptions view = smallView(Order::Depth);
    view.framedTurns.clear();
    for (int i = 0; i < kLongTurn; ++i) view.framedTurns.push_back({20, 30 + 360.0 * i / kLongTurn, 0});
    const auto write = [&](const std::string &path, unsigned threads) {
        Session s = openSession(defaultScene(), view);
        if (!s.renderer) return s.error;
        return writeTurntable(*s.renderer, view, path, formatNamed("gif"), {kLongTurn, 5, threads}, nullptr).error;
    };
    const std::string one = (scratch.dir / "one").string(), many = (scratch.dir / "many").string();
    ASSERT_EQ(write(one, 1), "");
    ASSERT_EQ(write(many, kLongTurn), "");
    EXPECT_EQ(slurp(one), slurp(many));
}

TEST(Turntable, GifFramesBuildUpToFreshFrames) {
    const Scratch scratch;
    const ViewOptions view = smallView(Order::Depth);
    const std::string path = (scratch.dir / "spin.gif").string();
    ASSERT_EQ(turn(view, path, "gif", 4), "");
    int err = 0;
    GifFileType *g = DGifOpenFileName(path.c_str(), &err);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(DGifSlurp(g), GIF_OK);
    ASSERT_EQ(g->ImageCount, kFrames);
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(view.width * view.height));
    for (int i = 0; i < kFrames; ++i) {
        SCOPED_TRACE(i);
        const SavedImage &img = g->SavedImages[i];
        const GifImageDesc &d = img.ImageDesc;
        for (int y = 0; y < d.Height; ++y)
            std::memcpy(&canvas[static_cast<std::size_t>((d.Top + y) * view.width + d.Left)],
                        img.RasterBits + y * d.Width, static_cast<std::size_t>(d.Width));
        if (i > 0) {
            EXPECT_LT(d.Width * d.Height, view.width * view.height) << "only what changed is coded";
        }
        GraphicsControlBlock gcb{};
        ASSERT_EQ(DGifSavedExtensionToGCB(g, i, &gcb), GIF_OK);
        EXPECT_EQ(gcb.DelayTime, 5);
        EXPECT_EQ(canvas, freshFrame(view, i).pixels);
    }
    DGifCloseFile(g, &err);
}

TEST(Turntable, WebpFramesBuildUpToFreshFrames) {
    const Scratch scratch;
    const ViewOptions view = smallView(Order::Hidden);
    const std::string path = (scratch.dir / "spin.webp").string();
    ASSERT_EQ(turn(view, path, "webp", 3), "");
    const std::string bytes = slurp(path);
    WebPData data{reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder *dec = WebPAnimDecoderNew(&data, &options);
    ASSERT_NE(dec, nullptr);
    WebPAnimInfo info;
    ASSERT_TRUE(WebPAnimDecoderGetInfo(dec, &info));
    EXPECT_EQ(info.frame_count, static_cast<std::uint32_t>(kFrames));
    EXPECT_EQ(info.loop_count, 0u);
    for (int i = 0; i < kFrames && WebPAnimDecoderHasMoreFrames(dec); ++i) {
        SCOPED_TRACE(i);
        std::uint8_t *rgba = nullptr;
        int timestamp = 0;
        ASSERT_TRUE(WebPAnimDecoderGetNext(dec, &rgba, &timestamp));
        EXPECT_EQ(timestamp, 50 * (i + 1));
        const Frame fresh = freshFrame(view, i);
        int wrong = 0;
        for (std::size_t p = 0; p < fresh.pixels.size(); ++p) {
            const auto &c = fresh.palette[fresh.pixels[p]];
            wrong += rgba[4 * p] != c.r || rgba[4 * p + 1] != c.g || rgba[4 * p + 2] != c.b || rgba[4 * p + 3] != 255;
        }
        EXPECT_EQ(wrong, 0);
    }
    WebPAnimDecoderDelete(dec);
}

}  // namespace
