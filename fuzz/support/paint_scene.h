// paint_scene.h: what the painting harnesses share: a scene of polygons, screen
// points, lights and tables drawn from fuzz bytes, the bytes a painter may change in a
// bitmap, and the check that the arrays a call only reads stay as they were.
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz/support/harness.h"
#include "fuzz/support/surfaces.h"
#include "render/span_kernels.h"
#include "voxira/records.h"

namespace voxira::fuzz {

struct Scene {
    Exact<VertexRecord> view;
    Exact<ScreenPoint> points;
    Exact<PolygonRecord> polygons;
    Exact<int16_t> list;
    int16_t listLast = -1;
    VertexRecord lightRecord{};
    Exact<int16_t> shades;
    Exact<int32_t> intensity{1025};
    Exact<int32_t> matrix{9};
    int16_t bandLength = 0, bandFirst = 0, ambient = 0, viewLeft = 0, viewRight = 0, depthCue = 0;
};

// Every span path the processor runs, not only the widest the fills would pick, so
// each one's stores are held to the host's bytes.
inline void chooseSpanPath(Input &in) {
    static const SpanIsa paths[] = {SpanIsa::Plain, SpanIsa::Sse2, SpanIsa::Avx2, SpanIsa::Avx512};
    const SpanIsa wanted = paths[in.in<int>(0, 3)];
    if (!useSpanIsa(wanted)) useSpanIsa(SpanIsa::Plain);
}

// Corners mostly near the bitmap, so spans land in it and its edges; now and then
// anywhere, so edge terms wrap.
inline ScreenPoint corner(Input &in, const Bitmap &b) {
    if (in.in<int>(0, 7) == 0) return {in.any<int16_t>(), in.any<int16_t>()};
    const int16_t w = static_cast<int16_t>(b.buf.width < 0 ? 8 : (b.buf.width > 700 ? 700 : b.buf.width));
    const int16_t h = static_cast<int16_t>(b.buf.height < 0 ? 8 : (b.buf.height > 500 ? 500 : b.buf.height));
    return {in.in<int16_t>(static_cast<int16_t>(-8), static_cast<int16_t>(w + 8)),
            in.in<int16_t>(static_cast<int16_t>(-8), static_cast<int16_t>(h + 8))};
}

inline int16_t normalComponent(Input &in) { return in.flag() ? in.in<int16_t>(-1024, 1024) : in.any<int16_t>(); }

inline void buildScene(Input &in, Scene &s, const Bitmap &b) {
    const std::size_t vertices = in.in<std::size_t>(1, 24);
    s.view.resize(vertices);
    s.points.resize(vertices);
    for (std::size_t i = 0; i < vertices; ++i) {
        s.points[i] = corner(in, b);
        s.view[i] = {in.coordinate(), in.coordinate(), in.coordinate(), normalComponent(in), normalComponent(in),
                     normalComponent(in)};
    }
    s.polygons.resize(in.in<std::size_t>(1, 8));
    for (std::size_t p = 0; p < s.polygons.size(); ++p) {
        PolygonRecord &r = s.polygons[p];
        r.last = in.in<int>(0, 9) == 0 ? in.any<int16_t>() : in.in<int16_t>(2, 6);
        for (int k = 0; k < 7; ++k) r.vertex[k] = in.in<int16_t>(0, static_cast<int16_t>(vertices - 1));
        r.colour = in.flag() ? in.in<int16_t>(0, 255) : in.any<int16_t>();
        r.nx = normalComponent(in);
        r.ny = normalComponent(in);
        r.nz = normalComponent(in);
        r.minZ = in.coordinate();
        r.maxZ = in.coordinate();
        r.reverseNormals = in.hostFlag();
    }
    const std::size_t length = in.in<std::size_t>(0, 12);
    s.list.resize(length);
    for (std::size_t i = 0; i < length; ++i) s.list[i] = in.in<int16_t>(0, static_cast<int16_t>(s.polygons.size() - 1));
    s.listLast = in.in<int>(0, 15) == 0 ? in.in<int16_t>(INT16_MIN, -1) : static_cast<int16_t>(length) - 1;

    s.lightRecord = {in.any<int16_t>(), 0, 0, normalComponent(in), normalComponent(in), normalComponent(in)};
    s.bandLength = in.in<int>(0, 7) == 0 ? in.in<int16_t>(-4, 0) : in.in<int16_t>(1, 128);
    s.bandFirst = in.flag() ? in.in<int16_t>(0, 64) : in.any<int16_t>();
    s.shades.resize(s.bandLength > 0 ? static_cast<std::size_t>(s.bandLength) : 0);
    for (std::size_t i = 0; i < s.shades.size(); ++i) s.shades[i] = in.flag() ? static_cast<int16_t>(i) : in.any<int16_t>();
    const bool wideTable = in.flag();
    for (std::size_t i = 0; i < s.intensity.size(); ++i)
        s.intensity[i] = wideTable ? in.any<int32_t>() : static_cast<int32_t>(i) << 16;
    for (std::size_t i = 0; i < 9; ++i) s.matrix[i] = in.flag() ? in.in<int32_t>(-1024, 1024) : in.any<int32_t>();
    s.ambient = in.flag() ? in.in<int16_t>(0, 8) : in.any<int16_t>();
    s.viewLeft = in.coordinate();
    s.viewRight = in.coordinate();
    s.depthCue = in.flag() ? in.in<int16_t>(0, 8) : in.any<int16_t>();
}

// The bytes a painter may change: the fills' rows 0..height-4 and columns 0..width,
// and with `picture`, the rows and columns the outlines are clipped to. Offsets by
// the 32-bit rule and by exact arithmetic both count, where they differ.
class Paintable {
public:
    // Marking costs one step per pixel; a shape with more is not checked pixel by pixel.
    static constexpr int64_t kMaxMarks = int64_t{1} << 18;

    // Rows 0..rows-1 and columns 0..columns-1 of the picture; none when either is 0.
    FUZZ_UNGUIDED Paintable(const Bitmap &b, int64_t rows, int64_t columns) : size_(b.bytes.size()), mask_(size_, 0) {
        const PixelBuffer &p = b.buf;
        if (rows <= 0 || columns <= 0 || size_ == 0) return;
        if (rows * columns > kMaxMarks) {
            checked_ = false;
            return;
        }
        for (int32_t y = 0; y < rows; ++y) {
            const int64_t exactRow = (p.dibHeight > 0 ? int64_t{p.dibHeight} - 1 - y : y) * p.pitch;
            for (int32_t x = 0; x < columns; ++x) {
                mark(p.pixelOffset(x, y));
                mark(exactRow + x);
            }
        }
    }

    // What the fills may paint; with `outlines`, also the picture they are clipped to.
    static Paintable forFills(const Bitmap &b, bool outlines) {
        const int64_t rows = outlines ? b.buf.height : b.buf.height - 3;
        return Paintable(b, rows, int64_t{b.buf.width} + 1);
    }
    static Paintable forOutlines(const Bitmap &b) { return Paintable(b, b.buf.height, b.buf.width); }
    static Paintable nothing(const Bitmap &b) { return Paintable(b, 0, 0); }

    bool allows(std::size_t offset) const { return !checked_ || mask_[offset] != 0; }

private:
    FUZZ_UNGUIDED void mark(int64_t offset) {
        if (offset >= 0 && offset < static_cast<int64_t>(size_)) mask_[static_cast<std::size_t>(offset)] = 1;
    }
    std::size_t size_;
    std::vector<uint8_t> mask_;
    bool checked_ = true;
};

// Every byte that changed lies where the painter may paint (and holds `only`, if given).
template <class Where>
FUZZ_UNGUIDED inline void checkWrites(const Bitmap &b, const Snapshot &before, const Where &where, int only, const char *what) {
    if (before.same()) return;
    const Paintable allowed = where();
    for (std::size_t i = 0; i < b.bytes.size(); ++i) {
        if (b.bytes[i] == before.before()[i]) continue;
        FUZZ_CHECK(allowed.allows(i), what);
        if (only >= 0) FUZZ_CHECK(b.bytes[i] == only, "the flat fill wrote another colour than its own");
    }
}

struct ReadOnly {
    Snapshot view, points, polygons, list, shades, intensity, matrix, light;
    explicit ReadOnly(const Scene &s)
        : view(s.view), points(s.points), polygons(s.polygons), list(s.list), shades(s.shades),
          intensity(s.intensity), matrix(s.matrix), light(&s.lightRecord, sizeof s.lightRecord) {}
    void check() const {
        FUZZ_UNTOUCHED(view, "the view array");
        FUZZ_UNTOUCHED(points, "the screen points");
        FUZZ_UNTOUCHED(polygons, "the polygon array");
        FUZZ_UNTOUCHED(list, "the list");
        FUZZ_UNTOUCHED(shades, "the shade table");
        FUZZ_UNTOUCHED(intensity, "the intensity table");
        FUZZ_UNTOUCHED(matrix, "the matrix");
        FUZZ_UNTOUCHED(light, "the light");
    }
};

}  // namespace voxira::fuzz
