// fill_frame.h: guarded pixel buffers, polygon fixtures and whole fill calls for the fill tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "render/span_kernels.h"
#include "scene/pixel_buffer.h"
#include "support/guarded.h"
#include "voxira/records.h"
#include "voxira/voxira1.h"

namespace voxira::test {

// A host bitmap of storedRows() rows of `pitch` bytes with guard bytes on both sides.
class Frame {
public:
    Frame(int16_t height, int16_t width, int32_t dibHeight, int32_t pitch, uint8_t background = 0)
        : buf_{height, width, dibHeight, pitch, nullptr},
          pixels_(static_cast<std::size_t>(buf_.sizeBytes()), background) {
        buf_.bits = pixels_.data();
    }
    // A top-down frame whose rows are exactly `width` + 1 bytes, so column width fits.
    static Frame topDown(int16_t height, int16_t width) { return Frame(height, width, -(height - 3), width + 1); }

    const PixelBuffer &buffer() const { return buf_; }
    uint8_t *bits() { return buf_.bits; }
    const uint8_t *bytes() const { return pixels_.data(); }
    std::size_t size() const { return pixels_.size(); }
    uint8_t at(int32_t x, int32_t y) const { return pixels_[static_cast<std::size_t>(buf_.pixelOffset(x, y))]; }
    uint8_t byte(std::size_t offset) const { return pixels_[offset]; }
    bool intact() const { return pixels_.intact(); }

    // Picture rows 0..rows-1, columns 0..cols-1: '.' where the byte is `background`,
    // '#' elsewhere.
    std::vector<std::string> picture(int rows, int cols, uint8_t background = 0) const {
        std::vector<std::string> out;
        for (int y = 0; y < rows; ++y) {
            std::string line;
            for (int x = 0; x < cols; ++x) line += at(x, y) == background ? '.' : '#';
            out.push_back(line);
        }
        return out;
    }

private:
    PixelBuffer buf_;
    Guarded<uint8_t> pixels_;
};

struct Corner {
    int16_t x, y;
    int16_t z = 0;
    int16_t nx = 0, ny = 0, nz = 1024;
};

// One polygon whose slot k holds vertex k, with its screen points and view records.
struct Shape {
    PolygonRecord record{};
    std::vector<ScreenPoint> points;
    std::vector<VertexRecord> view;

    Shape(std::initializer_list<Corner> corners, int16_t colour = 32) {
        record.last = static_cast<int16_t>(corners.size() - 1);
        record.colour = colour;
        int16_t k = 0;
        for (const Corner &c : corners) {
            record.vertex[k] = k;
            points.push_back({c.x, c.y});
            view.push_back({c.x, c.y, c.z, c.nx, c.ny, c.nz});
            ++k;
        }
    }
};

// The picture expected from a list of painted column ranges, one per row from row 0.
struct Run {
    int y, from, to;
};
inline std::vector<std::string> pictureOf(std::initializer_list<Run> runs, int rows, int cols) {
    std::vector<std::string> out(rows, std::string(cols, '.'));
    for (const Run &r : runs)
        for (int x = r.from; x <= r.to; ++x) out[r.y][x] = '#';
    return out;
}


// The light and colour band of the smooth fills: by default a 16-entry band based at
// 32 whose shade offsets are the steps themselves, so a pixel reads base + step.
struct Lighting {
    int16_t bandLength = 16, bandFirst = 0;
    VertexRecord light{0, 0, 0, 0, 0, 1024};
    int16_t viewRight = 100;
    int32_t cueDepth = 100;
    std::vector<int16_t> shades;  // exactly bandLength entries: a read past them is caught
    std::vector<int32_t> table;   // the 1025-entry IntensityTable of the Phong fill

    static constexpr int16_t kColour = 32;

    Lighting() : shades(16), table(1025, 0) {
        for (int i = 0; i < 16; ++i) shades[i] = static_cast<int16_t>(i);
    }
};

inline void paintGouraud(Frame &frame, const Shape &shape, const Lighting &l) {
    const PixelBuffer &b = frame.buffer();
    CPAINTPOLYGONGOURAUD(&shape.record, shape.view.data(), shape.points.data(), b.height, b.width,
                         b.dibHeight, b.pitch, frame.bits(), l.bandLength, l.bandFirst, &l.light, 0,
                         l.viewRight, l.shades.data(), l.cueDepth);
}

inline void paintPhong(Frame &frame, const Shape &shape, const Lighting &l) {
    const PixelBuffer &b = frame.buffer();
    CPAINTPOLYGONPHONG(&shape.record, shape.view.data(), shape.points.data(), b.height, b.width,
                       b.dibHeight, b.pitch, frame.bits(), l.bandLength, l.bandFirst, 0, &l.light, 0,
                       l.viewRight, l.shades.data(), l.table.data(), l.cueDepth);
}

// The three fills, for the sweeps that put every case through each.
enum class FillKind { Flat, Gouraud, Phong };

inline const char *fillName(FillKind kind) {
    static const char *const names[] = {"Flat", "Gouraud", "Phong"};
    return names[static_cast<int>(kind)];
}

inline void PrintTo(FillKind kind, std::ostream *os) { *os << fillName(kind); }

// Everything one call of a fill is handed: the polygon with its screen points and view
// records, the buffer's shape, the light, and the band and tables of the smooth fills.
struct FillCall {
    int16_t height = 0, width = 0;
    int32_t dibHeight = 0, pitch = 0;
    PolygonRecord polygon{};
    std::vector<ScreenPoint> points;
    std::vector<VertexRecord> view;
    VertexRecord light{};
    int16_t paletteIndex = 0, bandLength = 0, bandFirst = 0, viewRight = 0;
    int32_t cueDepth = 0;
    std::vector<int16_t> shades;
    std::vector<int32_t> table;

    PixelBuffer buffer(uint8_t *bits = nullptr) const { return {height, width, dibHeight, pitch, bits}; }
    // Bytes the host hands over for this buffer: what the call's buffer must hold.
    int64_t sizeBytes() const { return buffer().sizeBytes(); }
};

inline void paintFill(FillKind kind, const FillCall &c, uint8_t *bits) {
    switch (kind) {
    case FillKind::Flat:
        CPAINTPOLYGON(&c.polygon, c.points.data(), c.paletteIndex, c.height, c.width, c.dibHeight, c.pitch, bits);
        break;
    case FillKind::Gouraud:
        CPAINTPOLYGONGOURAUD(&c.polygon, c.view.data(), c.points.data(), c.height, c.width, c.dibHeight, c.pitch,
                             bits, c.bandLength, c.bandFirst, &c.light, 0, c.viewRight, c.shades.data(), c.cueDepth);
        break;
    case FillKind::Phong:
        CPAINTPOLYGONPHONG(&c.polygon, c.view.data(), c.points.data(), c.height, c.width, c.dibHeight, c.pitch, bits,
                           c.bandLength, c.bandFirst, 0, &c.light, 0, c.viewRight, c.shades.data(), c.table.data(),
                           c.cueDepth);
        break;
    }
}

// Every span path, narrowest first; a test takes those the processor runs.
inline constexpr SpanIsa kEveryPath[] = {SpanIsa::Plain, SpanIsa::Sse2, SpanIsa::Avx2, SpanIsa::Avx512};

inline std::string pathName(SpanIsa isa) {
    switch (isa) {
    case SpanIsa::Plain: return "plain";
    case SpanIsa::Sse2: return "SSE2";
    case SpanIsa::Avx2: return "AVX2";
    case SpanIsa::Avx512: return "AVX512";
    }
    return "unknown";
}

// The span path for the length of one test, then the processor's own again.
class PathScope {
public:
    explicit PathScope(SpanIsa isa) : saved_(spanIsa()), taken_(useSpanIsa(isa)) {}
    ~PathScope() { useSpanIsa(saved_); }
    bool taken() const { return taken_; }

private:
    SpanIsa saved_;
    bool taken_;
};

// Shade step shown at (x, y) by a polygon of colour Lighting::kColour with identity
// shade offsets; -1 where nothing was painted (the frame's background is 0).
inline int stepAt(const Frame &frame, int x, int y) {
    const uint8_t b = frame.at(x, y);
    return b == 0 ? -1 : b - Lighting::kColour;
}

}  // namespace voxira::test
