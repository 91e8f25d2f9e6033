// render_paint_fuzz.cpp: the three fills and the four shading passes, fill and
// outline on and off, over bitmaps of any shape that hold exactly the bytes the
// pixel-buffer rule lets the painters touch, with device contexts real or not.
//
// In the host's contract: vertex numbers within the screen-point and view arrays,
// polygon numbers within the polygon array, a shade table of `bandLength` entries, an
// intensity table of 1025, one light record, a nine-entry matrix. Any corners (also
// wound the wrong way, not convex, or 2^14 and more apart), colours, lights, normals,
// depths, band lengths, ambient and depth-cue values, intensity-table values.
// Deliberately outside it: the bitmap's shape (dibHeight of both signs and 0, pitch
// below the width, 0 or negative, heights under 4, fewer stored rows than the
// picture), a `last` outside 2..6, a list's last index below -1, and device contexts
// that are destroyed, never made, or over another bitmap than the painters'.
// Checked: no byte outside the bitmaps written; the fills write only paintable pixels
// (rows 0..height-4, columns 0..width) and the flat fill only its colour; the passes
// write only those and the picture the outlines are clipped to; every array the call
// only reads stays untouched, and so does a bitmap no handle or argument names; no
// pen outlives a pass. Each input picks the span path (plain, SSE2, AVX2) the fills take.
#include <cstdint>
#include <vector>

#include "fuzz/support/harness.h"
#include "fuzz/support/paint_scene.h"
#include "fuzz/support/surfaces.h"
#include "voxira/voxira1.h"

using namespace voxira;
using namespace voxira::fuzz;

namespace {

void fill(Input &in, Scene &s, Bitmap &b) {
    const PixelBuffer &p = b.buf;
    const PolygonRecord &polygon = s.polygons[in.in<std::size_t>(0, s.polygons.size() - 1)];
    const int which = in.in<int>(0, 2);
    const int16_t paletteIndex = in.any<int16_t>();
    const int32_t cueDepth = in.flag() ? int32_t{s.viewRight} * s.depthCue : in.any<int32_t>();
    const ReadOnly readOnly(s);
    const Snapshot before(b.bytes);
    switch (which) {
    case 0: CPAINTPOLYGON(&polygon, s.points.data(), paletteIndex, p.height, p.width, p.dibHeight, p.pitch, p.bits); break;
    case 1:
        CPAINTPOLYGONGOURAUD(&polygon, s.view.data(), s.points.data(), p.height, p.width, p.dibHeight, p.pitch, p.bits,
                             s.bandLength, s.bandFirst, &s.lightRecord, s.viewLeft, s.viewRight, s.shades.data(),
                             cueDepth);
        break;
    default:
        CPAINTPOLYGONPHONG(&polygon, s.view.data(), s.points.data(), p.height, p.width, p.dibHeight, p.pitch, p.bits,
                           s.bandLength, s.bandFirst, s.ambient, &s.lightRecord, s.viewLeft, s.viewRight,
                           s.shades.data(), s.intensity.data(), cueDepth);
        break;
    }
    readOnly.check();
    checkWrites(b, before, [&] { return Paintable::forFills(b, false); }, which == 0 ? static_cast<uint8_t>(paletteIndex) : -1,
                "a fill wrote outside rows 0..height-4 and columns 0..width");
}

void pass(Input &in, Scene &s, Bitmap &b) {
    Bitmap other;  // a second bitmap a device context may be over instead
    other.shapeFrom(in);
    DeviceContexts dcs;
    const Bitmap *target = nullptr;
    const int16_t dc = dcs.pick(in, b, other, in.in<int>(0, 7) == 0, target);
    const int which = in.in<int>(0, 3);
    const int16_t fill = in.hostFlag(), outline = in.hostFlag();
    const PixelBuffer &p = b.buf;
    const ReadOnly readOnly(s);
    const Snapshot before(b.bytes), otherBefore(other.bytes);
    const int16_t pens = voxira_live_pens();
    switch (which) {
    case 0:
        CSHADEPOLYGONNONE(s.polygons.data(), s.points.data(), s.list.data(), s.listLast, fill, outline, dc, p.height,
                          p.width, p.dibHeight, p.pitch, p.bits);
        break;
    case 1:
        CSHADEPOLYGONLAMBERT(s.polygons.data(), s.view.data(), s.points.data(), s.list.data(), s.listLast, fill,
                             outline, dc, &s.lightRecord, s.matrix.data(), s.viewRight, s.viewLeft, s.ambient,
                             s.bandLength, s.bandFirst, p.height, p.width, p.dibHeight, p.pitch, p.bits,
                             s.shades.data(), s.depthCue);
        break;
    case 2:
        CSHADEPOLYGONGOURAUD(s.polygons.data(), s.view.data(), s.points.data(), s.list.data(), s.listLast, fill,
                             outline, dc, &s.lightRecord, s.viewRight, s.viewLeft, s.bandLength, s.bandFirst,
                             p.height, p.width, p.dibHeight, p.pitch, p.bits, s.shades.data(), s.matrix.data(),
                             s.depthCue);
        break;
    default:
        CSHADEPOLYGONPHONG(s.polygons.data(), s.view.data(), s.points.data(), s.list.data(), s.listLast, fill, outline,
                           dc, &s.lightRecord, s.viewRight, s.viewLeft, s.ambient, s.bandLength, s.bandFirst, p.height,
                           p.width, p.dibHeight, p.pitch, p.bits, s.shades.data(), s.intensity.data(),
                           s.matrix.data(), s.depthCue);
        break;
    }
    readOnly.check();
    FUZZ_CHECK(voxira_live_pens() == pens, "a pass left its outline pen alive");
    // The outlines go through the device context: into the bitmap it is over, clipped
    // to that bitmap's picture. A bitmap it is not over keeps every byte.
    checkWrites(b, before, [&] { return Paintable::forFills(b, target == &b); }, -1,
                "a pass wrote outside the fills' rows and its device context's picture");
    checkWrites(other, otherBefore,
                [&] { return target == &other ? Paintable::forOutlines(other) : Paintable::nothing(other); }, -1,
                "an outline wrote outside its device context's picture");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    const bool fills = in.flag();
    chooseSpanPath(in);
    Bitmap b;
    b.shapeFrom(in);
    Scene s;
    buildScene(in, s, b);
    if (fills)
        fill(in, s, b);
    else
        pass(in, s, b);
    return 0;
}
