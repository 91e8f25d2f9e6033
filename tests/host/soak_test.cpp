// soak_test.cpp: thousands of frames of the built-in scene through every shading mode
// and ordering, with renderers opened and closed between them; afterwards every
// device context can still be made, no pen is left alive and the heap is back where
// it stood after a warm-up. Under LeakSanitizer (or memcheck) nothing may leak either.
#include "host/default_scene.h"
#include "host/frame.h"
#include "host/session.h"
#include "voxira/platform.h"
#include "support/soak.h"
#include "voxira/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace voxira::host;
using voxira::test::heapInUse;
using voxira::test::onItsOwnThread;

namespace {

// Frames in all, over the four orderings; VOXIRA_SOAK_FRAMES overrides.
constexpr long kDefaultFrames = 4000;
// A renderer is closed and a new one opened after this many frames.
constexpr int kFramesPerSession = 100;

// Frame k of a session: the view turns a little every frame, the shading mode steps
// every frame, outlines, grid and background each switch at their own pace, so every
// combination and every kind of repaint comes up.
ViewOptions frameView(ViewOptions view, long k) {
    view.shading = kEveryShading[k % 4];
    view.outline = (k / 4) % 2 == 0;
    view.grid = (k / 8) % 2 == 1;
    view.blackBackground = (k / 24) % 3 != 2;
    view.anglesDegrees = {20.0 + 3.0 * static_cast<double>(k % 120), 30.0 + 7.0 * static_cast<double>(k % 51),
                          static_cast<double>(k % 7)};
    return view;
}

ViewOptions sessionView(Order order, int session) {
    ViewOptions view;
    view.width = 160;
    view.height = 120;
    view.order = order;
    view.perspective = session % 2 == 1;
    return view;
}

// Pens alive, the stock pen not counted, as a host can see it: as many pens as the
// table still takes are made and deleted again.
int livePens() {
    std::vector<std::int16_t> made;
    for (std::int16_t pen; made.size() <= VOXIRA_MAX_PENS && (pen = voxira_create_pen(VOXIRA_PS_SOLID, 1, 0)) != 0;)
        made.push_back(pen);
    for (std::int16_t pen : made) voxira_delete_object(pen);
    return VOXIRA_MAX_PENS - static_cast<int>(made.size());
}

// Renders `frames` frames of the scene with one ordering, opening a new renderer
// every kFramesPerSession frames, through one Frame as an interactive host does and,
// every few frames, into a Frame of its own.
void soak(const SourceMesh &scene, Order order, long frames) {
    long done = 0;
    for (int session = 0; done < frames; ++session) {
        const ViewOptions base = sessionView(order, session);
        Session s = openSession(scene, base);
        ASSERT_TRUE(s.renderer) << orderName(order) << ": " << s.error;
        Frame shown;
        for (int k = 0; k < kFramesPerSession && done < frames; ++k, ++done) {
            const ViewOptions view = frameView(base, done);
            Frame fresh;
            Frame &out = k % 5 == 4 ? fresh : shown;
            s.renderer->render(view, out);
            ASSERT_EQ(out.pixels.size(), static_cast<std::size_t>(base.width * base.height));
        }
        ASSERT_EQ(livePens(), 0) << orderName(order) << " session " << session;
    }
}

// Every device context of the table can be made at once (over one bitmap) and the
// next is refused: none was left behind by a renderer.
void expectEveryDeviceContextFree() {
    std::vector<std::uint8_t> bits(16 * 16, 0);
    const std::vector<std::uint8_t> palette(768, 0);
    std::vector<std::int16_t> made;
    for (int i = 0; i < VOXIRA_MAX_SURFACES; ++i) {
        const std::int16_t dc = voxira_create_bitmap_dc(16, 16, -16, 16, bits.data(), palette.data());
        EXPECT_NE(dc, 0) << "device context " << i << " of " << VOXIRA_MAX_SURFACES;
        if (dc != 0) made.push_back(dc);
    }
    EXPECT_EQ(voxira_create_bitmap_dc(16, 16, -16, 16, bits.data(), palette.data()), 0);
    for (std::int16_t dc : made) EXPECT_NE(voxira_destroy_dc(dc), 0);
}

}  // namespace

TEST(Soak, FramesThroughEveryShadingAndOrderingLeaveTheTablesAndHeapAsTheyWere) {
    const SourceMesh scene = defaultScene();
    const long frames = voxira::test::soakFrames(kDefaultFrames);

    // The warm-up: a few frames per ordering make every lasting allocation (the C
    // library's own, the hidden-surface pass's tables) before the heap is measured.
    for (int round = 0; round < 2; ++round)
        onItsOwnThread([&] {
            for (Order order : kEveryOrder) soak(scene, order, 16);
        });
    ASSERT_FALSE(HasFatalFailure());
    const std::size_t warm = heapInUse();

    onItsOwnThread([&] {
        for (Order order : kEveryOrder) {
            soak(scene, order, frames / 4);
            if (HasFatalFailure()) return;
        }
    });
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_EQ(heapInUse(), warm) << "after " << frames << " frames";
    EXPECT_EQ(livePens(), 0);
    expectEveryDeviceContextFree();
}
