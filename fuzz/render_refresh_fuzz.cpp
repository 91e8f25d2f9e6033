// render_refresh_fuzz.cpp: the grid overlay and the whole frame refresh, in every
// shading value, with the window it presents into and the dirty box it carries.
//
// In the host's contract: what the painting harness keeps (vertex and polygon numbers
// in range, a shade table of `bandLength` entries, 1025 intensities, nine matrix
// entries, one light), a view array of at least one record (record 0 is read for the
// box) and a `count` of at most its records, the four box variables the host owns.
// Any window edges (inverted too), offsets, grid steps (0 and negative too), scales
// (0, negative, tiny, huge, NaN, infinite), box values in and out, background and grid
// flags, and any shading value, known or not.
// Deliberately outside it: the bitmaps' shapes (both signs of dibHeight and 0, pitch
// below the width, 0 or negative, fewer stored rows than the picture), the off-screen
// and window device contexts being real, destroyed, never made, each other, or over
// another bitmap than the painters'.
// Checked: no byte outside the bitmaps written; the grid writes only its colour; the
// window changes only inside its picture and only by the copy; a bitmap no handle or
// argument names keeps every byte; the arrays the call only reads stay untouched; the
// box handed back lies inside the view window's clamps; no pen outlives the frame.
// Each input picks the span path (plain, SSE2, AVX2) the fills take.
#include <cstdint>

#include "fuzz/support/harness.h"
#include "fuzz/support/paint_scene.h"
#include "fuzz/support/surfaces.h"
#include "voxira/voxira1.h"

using namespace voxira;
using namespace voxira::fuzz;

namespace {

inline constexpr uint8_t kGridColour = 248;

int16_t gridStep(Input &in) {
    switch (in.in<int>(0, 4)) {
    case 0: return 0;
    case 1: return in.in<int16_t>(-100, -1);
    case 2: return in.any<int16_t>();
    default: return in.in<int16_t>(1, 200);
    }
}

struct Window {
    int16_t left, right, bottom, top;
    float scaleX, scaleY;
};

Window windowFrom(Input &in, const Bitmap &b) {
    Window w;
    if (in.flag()) {  // as a host lays it out: the view window spans the picture
        w.right = in.in<int16_t>(1, 400);
        w.left = static_cast<int16_t>(-w.right);
        w.top = in.in<int16_t>(1, 300);
        w.bottom = static_cast<int16_t>(-w.top);
        const int16_t width = b.buf.width > 0 ? b.buf.width : 1, height = b.buf.height > 0 ? b.buf.height : 1;
        w.scaleX = static_cast<float>(width) / (2.0f * w.right);
        w.scaleY = static_cast<float>(height) / (2.0f * w.top);
        return w;
    }
    w.left = in.coordinate();
    w.right = in.coordinate();
    w.bottom = in.coordinate();
    w.top = in.coordinate();
    w.scaleX = in.scale();
    w.scaleY = in.scale();
    return w;
}

FUZZ_UNGUIDED void onlyGridColour(const Bitmap &b, const Snapshot &before) {
    if (before.same()) return;
    for (std::size_t i = 0; i < b.bytes.size(); ++i)
        FUZZ_CHECK(b.bytes[i] == before.before()[i] || b.bytes[i] == kGridColour, "the grid wrote another colour");
}

void grid(Input &in, Bitmap &b) {
    const Window w = windowFrom(in, b);
    const int16_t stepX = gridStep(in), stepY = gridStep(in);
    const int16_t dc = in.any<int16_t>();  // never read
    const Snapshot before(b.bytes);
    CDRAWGRID(dc, b.buf.height, b.buf.width, b.buf.dibHeight, b.buf.pitch, b.buf.bits, w.left, w.right, w.bottom,
              w.top, stepX, stepY, w.scaleX, w.scaleY);
    // The grid is not clipped to the picture, only to the host's bytes: every byte it
    // changed must hold its colour.
    onlyGridColour(b, before);
}

// `painters`: the bitmap the fills and the grid are handed, where the fills may paint
// their rows and any byte may hold the grid's colour.
FUZZ_UNGUIDED void checkFrameBitmap(const Bitmap &b, const Snapshot &before, bool painters, bool outlined) {
    if (before.same()) return;
    FUZZ_CHECK(painters || outlined, "a bitmap no handle or argument names was written");
    const Paintable where = painters ? Paintable::forFills(b, outlined) : Paintable::forOutlines(b);
    for (std::size_t i = 0; i < b.bytes.size(); ++i) {
        if (b.bytes[i] == before.before()[i] || where.allows(i)) continue;
        FUZZ_CHECK(painters && b.bytes[i] == kGridColour, "the frame wrote outside the picture, the fills and the grid");
    }
}

void refresh(Input &in, Bitmap &b) {
    Scene s;
    buildScene(in, s, b);
    Bitmap other, window;
    other.shapeFrom(in);
    window.shapeFrom(in);
    DeviceContexts dcs;
    const Bitmap *dcTarget = nullptr, *windowTarget = nullptr;
    const int16_t dc = dcs.pick(in, b, other, false, dcTarget);
    int16_t windowDc = 0;
    switch (in.in<int>(0, 5)) {
    case 0: windowDc = dc, windowTarget = dcTarget; break;  // the frame copied onto itself
    default: windowDc = dcs.pick(in, window, other, true, windowTarget); break;
    }
    // A destroyed handle's number may come back for the next device context made.
    if (windowDc == dc) dcTarget = windowTarget = windowTarget != nullptr ? windowTarget : dcTarget;

    const Window w = windowFrom(in, b);
    const int16_t shading = in.flag() ? in.in<int16_t>(0, 5) : in.any<int16_t>();
    const int16_t fill = in.hostFlag(), outline = in.hostFlag(), background = in.hostFlag(), gridOn = in.hostFlag();
    const int16_t stepX = gridStep(in), stepY = gridStep(in);
    const int16_t offsetX = in.coordinate(64), offsetY = in.coordinate(64);
    const int16_t count = in.flag() ? static_cast<int16_t>(in.in<std::size_t>(0, s.view.size()))
                                    : in.in<int16_t>(INT16_MIN, 1);
    Exact<int16_t> lastRight(1), lastLeft(1), lastTop(1), lastBottom(1);
    lastRight[0] = in.coordinate();
    lastLeft[0] = in.coordinate();
    lastTop[0] = in.coordinate();
    lastBottom[0] = in.coordinate();

    const ReadOnly readOnly(s);
    const Snapshot bBefore(b.bytes), otherBefore(other.bytes), windowBefore(window.bytes);
    const int16_t pens = voxira_live_pens();
    CVIEWREFRESHC(s.polygons.data(), s.view.data(), s.points.data(), s.list.data(), s.listLast, fill, outline, dc,
                  &s.lightRecord, w.right, w.left, s.ambient, s.bandLength, s.bandFirst, b.buf.height, b.buf.width,
                  b.buf.dibHeight, b.buf.pitch, b.buf.bits, s.shades.data(), shading, s.matrix.data(), background,
                  count, w.top, w.bottom, offsetX, offsetY, w.scaleX, w.scaleY, windowDc, lastRight.data(),
                  lastLeft.data(), lastTop.data(), lastBottom.data(), stepX, stepY, gridOn, s.depthCue,
                  s.intensity.data());
    readOnly.check();
    FUZZ_CHECK(voxira_live_pens() == pens, "the frame left its outline pen alive");
    FUZZ_CHECK(lastRight[0] <= w.right && lastLeft[0] >= w.left && lastTop[0] <= w.top && lastBottom[0] >= w.bottom,
               "the box handed back lies outside the view window");

    // The painters' bitmap: the fills and the grid write it always; the clear, the
    // outlines and a copy onto itself when a handle is over it.
    const bool dcOnB = dcTarget == &b, windowOnB = windowTarget == &b;
    checkFrameBitmap(b, bBefore, true, dcOnB || windowOnB);
    checkFrameBitmap(other, otherBefore, false, dcTarget == &other || windowTarget == &other);
    checkFrameBitmap(window, windowBefore, false, windowTarget == &window);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    const bool justGrid = in.in<int>(0, 3) == 0;
    chooseSpanPath(in);
    Bitmap b;
    b.shapeFrom(in);
    if (justGrid)
        grid(in, b);
    else
        refresh(in, b);
    return 0;
}
