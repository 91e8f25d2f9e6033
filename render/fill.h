// fill.h: the three polygon fills as the passes call them: the polygon on screen, the
// record of what colours it, and the host's pixel buffer. The exports of the same fills
// only gather their arguments into these.
#pragma once

#include <cstdint>

#include "render/scan.h"
#include "render/span_kernels.h"
#include "scene/pixel_buffer.h"
#include "voxira/records.h"

namespace voxira {

// A polygon with the view array its smooth fills light and the screen points it covers.
struct ScreenPolygon {
    const PolygonRecord &record;
    const VertexRecord *view;
    const ScreenPoint *points;
};

// The band, the light and the depth cue the smooth fills colour by, as the host gives
// them. The Gouraud fill reads the cue (viewRight, cueDepth), the Phong fill the table.
struct SmoothShading {
    int16_t bandLength, bandFirst;
    const int16_t *shades;
    const VertexRecord *light;
    int16_t viewRight;
    int32_t cueDepth;
    const int32_t *intensityTable;
};

void fillFlat(const PolygonRecord &polygon, const ScreenPoint *points, uint8_t colour, const PixelBuffer &buf);
void fillGouraud(const ScreenPolygon &polygon, const SmoothShading &shading, const PixelBuffer &buf);
void fillPhong(const ScreenPolygon &polygon, const SmoothShading &shading, const PixelBuffer &buf);

// The band's colours for the path, one per polygon.
ShadeRamp rampOf(const PolygonRecord &polygon, const SmoothShading &shading);

// The byte ramp of the band last painted, kept across a pass: neighbouring polygons
// mostly share a colour, and the colours of one band share its ramp, so the band's
// division and the ramp are made once for a run of them.
class BandColours {
public:
    // Makes colours() the ramp of `record`'s band. Before the ramp changes,
    // `beforeChange` paints whatever still waits to be painted with the old one.
    template <typename BeforeChange>
    void select(const PolygonRecord &record, const SmoothShading &shading, SpanIsa isa, BeforeChange beforeChange) {
        if (record.colour == colour_) return;
        const int32_t base = bandBase(record.colour, shading.bandFirst, shading.bandLength);
        if (base != base_) {
            beforeChange();
            prepareColours(colours_, rampOf(record, shading), isa);
            base_ = base;
        }
        colour_ = record.colour;
    }
    const SpanColours &colours() const { return colours_; }

private:
    static constexpr int32_t kNone = INT32_MIN;  // no 16-bit colour or band base: no ramp yet
    int32_t colour_ = kNone;  // the colour last selected, of the band below
    int32_t base_ = kNone;    // the band base whose ramp colours_ holds
    SpanColours colours_;     // the byte ramp is set only as far as it is read
};

// The Gouraud fill as a pass runs it, polygon after polygon under one shading and one
// buffer: the span path, the division by the cue's span and the byte ramp of the band
// last painted are set up once, not per polygon. On the AVX-512 path the rows of small
// polygons wait in a queue and are painted in order when it fills, before a polygon of
// another band or one the small walk does not take, and by finish(), which the owner
// calls before anything else paints into the buffer and at the end. fillGouraud is one
// polygon of it.
class GouraudFill {
public:
    GouraudFill(const SmoothShading &shading, const PixelBuffer &buf);
    void paint(const ScreenPolygon &polygon);
    void finish();

private:
    SmoothShading shading_;
    PixelBuffer buf_;
    SpanIsa isa_;
    bool paints_;          // a band and a cue span to colour by
    Divisor cueSpan_;      // cueDepth + viewRight
    int16_t k_;            // 16 (bandLength - 1) in 16 bits
    BandColours band_;
    GouraudRowQueue rows_;  // painted with band_'s colours
};

// The Phong fill as a pass runs it: the span path, the light and the byte ramp of the
// band last painted are set up once, and the spans of one polygon after another wait
// in one queue for their light (span_kernels.h), so that the vector lanes stay full.
// Queued spans are painted when the queue fills, before a polygon of another band and
// by finish(), which the owner calls before anything else paints into the buffer and
// at the end. fillPhong is one polygon of it.
class PhongFill {
public:
    PhongFill(const SmoothShading &shading, const PixelBuffer &buf);
    void paint(const ScreenPolygon &polygon);
    void finish();

private:
    SmoothShading shading_;
    PixelBuffer buf_;
    SpanIsa isa_;
    PhongShading light_;   // the light and table once; the corners' normals per polygon
    BandColours band_;
    PhongQueue queue_;
};

// What each smooth fill works out per polygon before its walk, shared with the tests'
// reference walk: the corners' Gouraud intensities by slot (false when nothing is to be
// painted), and the corners' Phong normals and light.
bool gouraudIntensities(const ScreenPolygon &polygon, const Corners &corners, const SmoothShading &shading,
                        int32_t intensity[kMaxCorners]);
PhongShading phongShadingOf(const ScreenPolygon &polygon, const Corners &corners, const SmoothShading &shading);

}  // namespace voxira
