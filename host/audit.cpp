// audit.cpp: the ordering audit: each ordering's frame against a per-pixel depth
// reference, over a set of views, as a table and as a picture of the wrong pixels.
#include "host/audit.h"

#include "host/session.h"
#include "voxira/voxira1.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace voxira::host {

namespace {

// How the audit tells the polygon an ordering painted last at a pixel from the one the
// reference finds nearest there:
//
// Shown: the painting order is replayed with the library's own flat fill, each polygon
// in a value of its own instead of a colour. The fill writes 8 bits, so the order is
// painted twice, once with the low and once with the high byte of (list position + 1);
// the fill covers the same pixels both times, so the two bytes of a pixel come from the
// same polygon, the last one painted there. 0 is the background.
//
// Nearest: each polygon of the same list is laid out as the triangle fan of its screen
// points, the very corners the fills walk, and its depth is interpolated across each
// triangle in floating point: view z for a parallel view, 1 / (z - eye z) under the
// perspective projection, where that is what varies linearly on the screen. Pixels are
// the lattice points the fills paint; the nearest polygon holding a pixel is the
// reference there.
//
// A pixel is wrong when it lies inside both the polygon shown and the nearest one, at
// least a pixel from either outline, and the polygon shown is the farther there by more
// than the tolerance plus how much either depth changes over one pixel. Near an edge,
// and on polygons seen nearly edge on, the whole-pixel corners decide what is painted,
// not the order; those pixels count as covered but are never judged wrong.

constexpr double kNoDepth = std::numeric_limits<double>::infinity();

// Pixels within this many pixels of either polygon's outline are not judged: corners
// sit on whole pixels, so near an edge the screen shape, and for a polygon seen nearly
// edge on its depth too, are rounding rather than geometry.
constexpr double kEdgeMargin = 1.0;

// Depth tolerance in view units: vertex depths are whole units and the planes of
// neighbouring polygons disagree by that much near their edges.
double depthTolerance(int radius) { return 2.0 + radius / 1024.0; }

struct Corner {
    double x, y, key;  // screen position and the depth key that is linear on the screen
};

// The depth keys grow away from the viewer; under perspective the key is -1 / (z - eye z).
struct DepthKey {
    bool perspective;
    double eyeZ;
    double key(double z) const { return perspective ? -1.0 / (z - eyeZ) : z; }
    double depth(double key) const { return perspective ? eyeZ - 1.0 / key : key; }
};

struct Triangle {
    Corner a, b, c;
    double area;  // twice the signed area
};

std::vector<Triangle> fan(const Renderer &r, const PolygonRecord &p, const DepthKey &dk) {
    const auto &view = r.viewVertices();
    const auto &pts = r.screenPoints();
    auto corner = [&](int k) {
        const int v = p.vertex[k];
        return Corner{double(pts[v].x), double(pts[v].y), dk.key(view[v].z)};
    };
    std::vector<Triangle> out;
    const Corner first = corner(0);
    for (int k = 1; k + 1 <= p.last; ++k) {
        Triangle t{first, corner(k), corner(k + 1), 0};
        t.area = (t.b.x - t.a.x) * (t.c.y - t.a.y) - (t.c.x - t.a.x) * (t.b.y - t.a.y);
        if (t.area != 0) out.push_back(t);
    }
    return out;
}

// How much the polygon's view depth changes from one pixel to the next, on its largest
// screen triangle. Corners sit on whole pixels, up to one pixel from where they would
// project, so that is how far a depth read on the screen may be off; for a polygon seen
// nearly edge on it is a lot.
double depthPerPixel(const Renderer &r, const PolygonRecord &p) {
    const auto &view = r.viewVertices();
    const auto &pts = r.screenPoints();
    double best = 0, slope = 0;
    const ScreenPoint a = pts[p.vertex[0]];
    const double az = view[p.vertex[0]].z;
    for (int k = 1; k + 1 <= p.last; ++k) {
        const ScreenPoint b = pts[p.vertex[k]], c = pts[p.vertex[k + 1]];
        const double bz = view[p.vertex[k]].z - az, cz = view[p.vertex[k + 1]].z - az;
        const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
        const double area = bx * cy - cx * by;
        if (std::abs(area) <= best) continue;
        best = std::abs(area);
        slope = std::hypot(bz * cy - cz * by, bx * cz - cx * bz) / best;
    }
    return slope;
}

// Whether lattice point (x, y) lies at least `margin` pixels inside the polygon's
// outline on the screen.
bool insideBy(const Renderer &r, const PolygonRecord &p, double x, double y, double margin) {
    const auto &pts = r.screenPoints();
    double area = 0;
    for (int k = 0; k <= p.last; ++k) {
        const ScreenPoint a = pts[p.vertex[k]], b = pts[p.vertex[k == p.last ? 0 : k + 1]];
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    if (area == 0) return false;
    const double side = area > 0 ? 1 : -1;
    for (int k = 0; k <= p.last; ++k) {
        const ScreenPoint a = pts[p.vertex[k]], b = pts[p.vertex[k == p.last ? 0 : k + 1]];
        const double ex = b.x - a.x, ey = b.y - a.y, length = std::hypot(ex, ey);
        if (length == 0) continue;
        if (side * (ex * (y - a.y) - ey * (x - a.x)) / length < margin) return false;
    }
    return true;
}

// The depth key of the triangle at lattice point (x, y), or kNoDepth outside it. Points
// on an edge count as inside, as the fills paint both ends of a span.
double keyAt(const Triangle &t, double x, double y) {
    const double w0 = (t.b.x - x) * (t.c.y - y) - (t.c.x - x) * (t.b.y - y);
    const double w1 = (t.c.x - x) * (t.a.y - y) - (t.a.x - x) * (t.c.y - y);
    const double w2 = t.area - w0 - w1;
    if (t.area > 0 ? (w0 < 0 || w1 < 0 || w2 < 0) : (w0 > 0 || w1 > 0 || w2 > 0)) return kNoDepth;
    return (w0 * t.a.key + w1 * t.b.key + w2 * t.c.key) / t.area;
}

double keyAt(const std::vector<Triangle> &fan, double x, double y) {
    double nearest = kNoDepth;
    for (const Triangle &t : fan) nearest = std::min(nearest, keyAt(t, x, y));
    return nearest;
}

// The polygon painted last at every pixel, as list position + 1 (0: background).
std::vector<std::uint16_t> shownPolygons(const Renderer &r, const std::vector<std::int16_t> &order, int width,
                                         int height) {
    // The fills paint rows 0 .. height - 1 of a buffer described as height + 3 rows, as
    // the renderer's own bitmap is, and spans may reach column `width`.
    const int rows = height, pitch = width + 1;
    const auto bufferHeight = static_cast<std::int16_t>(height + 3);
    std::vector<std::uint8_t> low(static_cast<std::size_t>(rows) * pitch, 0), high(low.size(), 0);
    const auto &polygons = r.polygons();
    const ScreenPoint *points = r.screenPoints().data();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int value = static_cast<int>(i) + 1;
        const PolygonRecord *p = &polygons[order[i]];
        CPAINTPOLYGON(p, points, static_cast<std::int16_t>(value & 0xFF), bufferHeight,
                      static_cast<std::int16_t>(width), -rows, pitch, low.data());
        CPAINTPOLYGON(p, points, static_cast<std::int16_t>(value >> 8), bufferHeight,
                      static_cast<std::int16_t>(width), -rows, pitch, high.data());
    }
    std::vector<std::uint16_t> shown(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * pitch + x;
            shown[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint16_t>(high[at] << 8 | low[at]);
        }
    return shown;
}

}  // namespace

std::vector<AuditView> auditViews() {
    std::vector<AuditView> views;
    // Named by their --angles, so that any row can be rendered on its own.
    for (int k = 0; k < 8; ++k) views.push_back({"20," + std::to_string(45 * k) + ",0", {20, 45.0 * k, 0}});
    views.push_back({"90,0,0 top", {90, 0, 0}});
    views.push_back({"-90,0,0 bottom", {-90, 0, 0}});
    return views;
}

FrameScore scoreOrder(const Renderer &r, const std::vector<std::int16_t> &order, int width, int height) {
    const DepthKey dk{r.eyeZ() != 0, double(r.eyeZ())};
    const double tolerance = depthTolerance(r.model().radius);
    const std::size_t pixels = static_cast<std::size_t>(width) * height;

    std::vector<std::vector<Triangle>> fans(order.size());
    std::vector<double> slopes(order.size());
    std::vector<double> nearestKey(pixels, kNoDepth);
    std::vector<std::uint16_t> nearest(pixels, 0);
    for (std::size_t i = 0; i < order.size(); ++i) {
        fans[i] = fan(r, r.polygons()[order[i]], dk);
        slopes[i] = depthPerPixel(r, r.polygons()[order[i]]);
        for (const Triangle &t : fans[i]) {
            const int x0 = std::max(0, int(std::floor(std::min({t.a.x, t.b.x, t.c.x}))));
            const int x1 = std::min(width - 1, int(std::ceil(std::max({t.a.x, t.b.x, t.c.x}))));
            const int y0 = std::max(0, int(std::floor(std::min({t.a.y, t.b.y, t.c.y}))));
            const int y1 = std::min(height - 1, int(std::ceil(std::max({t.a.y, t.b.y, t.c.y}))));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const double k = keyAt(t, x, y);
                    const std::size_t at = static_cast<std::size_t>(y) * width + x;
                    if (k < nearestKey[at]) {
                        nearestKey[at] = k;
                        nearest[at] = static_cast<std::uint16_t>(i + 1);
                    }
                }
        }
    }

    const std::vector<std::uint16_t> shown = shownPolygons(r, order, width, height);
    FrameScore score;
    score.wrongMask.assign(pixels, 0);
    for (std::size_t at = 0; at < pixels; ++at) {
        const int s = shown[at];
        if (s == 0) continue;
        ++score.covered;
        if (s == nearest[at] || nearest[at] == 0) continue;
        const double x = double(at % width), y = double(at / width);
        const double shownKey = keyAt(fans[s - 1], x, y);
        if (shownKey == kNoDepth) continue;
        const PolygonRecord &shownPolygon = r.polygons()[order[s - 1]];
        const PolygonRecord &nearestPolygon = r.polygons()[order[nearest[at] - 1]];
        if (!insideBy(r, shownPolygon, x, y, kEdgeMargin) || !insideBy(r, nearestPolygon, x, y, kEdgeMargin))
            continue;
        const double slack = tolerance + slopes[s - 1] + slopes[nearest[at] - 1];
        if (dk.depth(shownKey) - dk.depth(nearestKey[at]) > slack) {
            ++score.wrong;
            score.wrongMask[at] = 1;
        }
    }
    return score;
}

FrameScore scoreFrame(const Renderer &r, int width, int height) { return scoreOrder(r, r.paintList(), width, height); }

long OrderingAudit::covered() const {
    long n = 0;
    for (const FrameScore &f : frames) n += f.covered;
    return n;
}

long OrderingAudit::wrong() const {
    long n = 0;
    for (const FrameScore &f : frames) n += f.wrong;
    return n;
}

AuditResult runAudit(const SourceMesh &mesh, const AuditOptions &options) {
    AuditResult result;
    result.views = auditViews();
    const int frames = static_cast<int>(options.orders.size() * result.views.size());
    int framesDone = 0;
    for (Order order : options.orders) {
        ViewOptions view = options.view;
        view.order = order;
        view.shading = Shading::Lambert;
        view.outline = view.grid = false;
        view.blackBackground = true;
        Session session = openSession(mesh, view);
        if (!session.renderer) {
            result.error = std::string(orderName(order)) + " ordering: " + session.error;
            return result;
        }
        OrderingAudit audit;
        audit.order = order;
        audit.polygons = session.renderer->model().polygons.size();
        audit.treePolygons = session.renderer->treePolygons();
        audit.notes = session.notes;
        for (const AuditView &v : result.views) {
            view.anglesDegrees = v.anglesDegrees;
            Frame frame;
            session.renderer->render(view, frame);
            audit.frames.push_back(scoreFrame(*session.renderer, frame.width, frame.height));
            if (options.keepPictures) audit.pictures.push_back(std::move(frame));
            if (options.progress) options.progress(++framesDone, frames);
        }
        result.orderings.push_back(std::move(audit));
    }
    return result;
}

std::string auditTable(const AuditResult &r) {
    std::string out;
    char cell[64];
    auto row = [&](const char *label, auto value) {
        std::snprintf(cell, sizeof cell, "%-16s", label);
        out += cell;
        for (const OrderingAudit &o : r.orderings) {
            value(o);
            out += cell;
        }
        out += '\n';
    };
    row("view", [&](const OrderingAudit &o) { std::snprintf(cell, sizeof cell, " %11s", orderName(o.order)); });
    for (std::size_t v = 0; v < r.views.size(); ++v)
        row(r.views[v].name.c_str(),
            [&](const OrderingAudit &o) { std::snprintf(cell, sizeof cell, " %10.3f%%", o.frames[v].percent()); });
    row("all views", [&](const OrderingAudit &o) { std::snprintf(cell, sizeof cell, " %10.3f%%", o.percent()); });
    row("polygons", [&](const OrderingAudit &o) {
        std::snprintf(cell, sizeof cell, " %11d",
                      o.treePolygons ? o.treePolygons : static_cast<int>(o.polygons));
    });
    return out;
}

Heatmap auditHeatmap(const AuditResult &r) {
    // Entries 0 .. kGreys - 1 are a dimmed grey ramp for the frames, then red and white.
    constexpr int kGreys = 128, kRed = 254, kGap = 2;
    Heatmap map;
    for (int i = 0; i < kGreys; ++i) {
        const auto g = static_cast<std::uint8_t>(i * 160 / (kGreys - 1));
        map.palette[i] = {g, g, g};
    }
    map.palette[kRed] = {255, 0, 0};
    map.palette[kWhite] = {255, 255, 255};
    if (r.orderings.empty() || r.orderings[0].pictures.empty()) return map;

    const int w = r.orderings[0].pictures[0].width, h = r.orderings[0].pictures[0].height;
    const int columns = static_cast<int>(r.orderings.size()), rows = static_cast<int>(r.views.size());
    map.width = columns * w + (columns - 1) * kGap;
    map.height = rows * h + (rows - 1) * kGap;
    map.pixels.assign(static_cast<std::size_t>(map.width) * map.height, kWhite);
    for (int c = 0; c < columns; ++c)
        for (int v = 0; v < rows; ++v) {
            const Frame &f = r.orderings[c].pictures[v];
            const FrameScore &s = r.orderings[c].frames[v];
            for (int y = 0; y < h; ++y) {
                std::uint8_t *out = &map.pixels[static_cast<std::size_t>(v * (h + kGap) + y) * map.width + c * (w + kGap)];
                for (int x = 0; x < w; ++x) {
                    const std::size_t at = static_cast<std::size_t>(y) * w + x;
                    const image::Rgb &rgb = f.palette[f.pixels[at]];
                    const int lum = (rgb.r * 77 + rgb.g * 150 + rgb.b * 29) >> 8;
                    out[x] = s.wrongMask[at] ? kRed : static_cast<std::uint8_t>(lum * (kGreys - 1) / 255);
                }
            }
        }
    return map;
}

}  // namespace voxira::host
