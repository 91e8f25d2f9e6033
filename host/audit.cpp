// audit.cpp: the ordering audit: each ordering's frame against a per-pixel depth
// reference, over a set of views, as a table and as a picture of the wrong pixels.
#include "host/audit.h"

#include "host/session.h"
#include "voxira/voxira1.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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

// The file's mesh a polygon of the renderer comes from: cut parts keep the face number
// of the polygon they were cut from, and a simplified face that of a face of its mesh.
std::uint32_t objectOf(const Renderer &r, std::int16_t polygon) {
    std::uint32_t face = 0;
    std::memcpy(&face, r.polygons()[static_cast<std::size_t>(polygon)].hostData, sizeof face);
    const std::vector<std::uint32_t> &meshOfFace = r.model().faceMesh;
    return face < meshOfFace.size() ? meshOfFace[face] : 0;
}

// An affine map fitted by least squares: out = m * (x, y, z, 1).
struct Affine {
    double m[3][4] = {};
    Vec3 at(Vec3 p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
    }
};

// Solves the 4x4 normal equations of each output row by Gauss-Jordan elimination.
Affine fitAffine(const std::vector<Vec3> &from, const std::vector<Vec3> &to) {
    double ata[4][4] = {}, atb[4][3] = {};
    for (std::size_t k = 0; k < from.size(); ++k) {
        const double row[4] = {from[k].x, from[k].y, from[k].z, 1};
        const double out[3] = {to[k].x, to[k].y, to[k].z};
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) ata[i][j] += row[i] * row[j];
            for (int j = 0; j < 3; ++j) atb[i][j] += row[i] * out[j];
        }
    }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int i = c + 1; i < 4; ++i)
            if (std::abs(ata[i][c]) > std::abs(ata[pivot][c])) pivot = i;
        std::swap(ata[c], ata[pivot]);
        std::swap(atb[c], atb[pivot]);
        if (ata[c][c] == 0) continue;
        for (int i = 0; i < 4; ++i) {
            if (i == c) continue;
            const double f = ata[i][c] / ata[c][c];
            for (int j = 0; j < 4; ++j) ata[i][j] -= f * ata[c][j];
            for (int j = 0; j < 3; ++j) atb[i][j] -= f * atb[c][j];
        }
    }
    Affine a;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) a.m[j][i] = ata[i][i] != 0 ? atb[i][j] / ata[i][i] : 0;
    return a;
}

}  // namespace

std::vector<std::uint32_t> wholeModelObjects(const SourceMesh &mesh, const Renderer &r, int width, int height) {
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    std::vector<std::uint32_t> object(pixels, 0);
    const PreparedModel &model = r.model();
    const std::size_t count = model.vertices.size();
    if (count < 4 || mesh.positions.empty()) return object;
    // Model space to the view before projection (zoom included), and the projected
    // view to the screen, both fitted to the renderer's own vertices.
    const double eyeZ = r.eyeZ();
    const auto &view = r.viewVertices();
    const auto &points = r.screenPoints();
    std::vector<Vec3> modelAt(count), viewAt(count), projected(count), screenAt(count);
    for (std::size_t k = 0; k < count; ++k) {
        const VertexRecord &m = model.vertices[k], &v = view[k];
        modelAt[k] = {double(m.x), double(m.y), double(m.z)};
        const double undo = eyeZ != 0 ? (eyeZ - v.z) / eyeZ : 1.0;
        viewAt[k] = {v.x * undo, v.y * undo, double(v.z)};
        projected[k] = {double(v.x), double(v.y), 0};
        screenAt[k] = {double(points[k].x), double(points[k].y), 0};
    }
    const Affine toView = fitAffine(modelAt, viewAt), toScreen = fitAffine(projected, screenAt);
    // The file's positions as prepare placed them in model units.
    const PrepareReport &rep = model.report;
    const Vec3 centre = (rep.sourceMin + rep.sourceMax) * 0.5;
    const DepthKey dk{eyeZ != 0, eyeZ};
    struct Placed {
        double x, y, key;
    };
    std::vector<Placed> placed(mesh.positions.size());
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        const Vec3 d = (mesh.positions[i] - centre) * rep.scale;
        const Vec3 v = toView.at({d.x, d.y, -d.z});
        const double project = eyeZ != 0 ? eyeZ / (eyeZ - v.z) : 1.0;
        const Vec3 s = toScreen.at({v.x * project, v.y * project, 0});
        placed[i] = {s.x, s.y, dk.key(v.z)};
    }
    std::vector<double> nearestKey(pixels, kNoDepth);
    for (const SourceFace &f : mesh.faces) {
        const std::span<const std::uint32_t> corners = mesh.cornersOf(f);
        for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
            const Placed &a = placed[corners[0]], &b = placed[corners[k]], &c = placed[corners[k + 1]];
            const Triangle t{{a.x, a.y, a.key}, {b.x, b.y, b.key}, {c.x, c.y, c.key},
                             (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)};
            if (t.area == 0 || !std::isfinite(t.area)) continue;
            const int x0 = std::max(0, int(std::ceil(std::min({a.x, b.x, c.x}))));
            const int x1 = std::min(width - 1, int(std::floor(std::max({a.x, b.x, c.x}))));
            const int y0 = std::max(0, int(std::ceil(std::min({a.y, b.y, c.y}))));
            const int y1 = std::min(height - 1, int(std::floor(std::max({a.y, b.y, c.y}))));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const double key = keyAt(t, x, y);
                    const std::size_t at = static_cast<std::size_t>(y) * width + x;
                    if (key < nearestKey[at]) {
                        nearestKey[at] = key;
                        object[at] = f.mesh + 1;
                    }
                }
        }
    }
    return object;
}

long lostInPreparation(const std::vector<std::uint32_t> &whole, const std::vector<std::uint32_t> &prepared, int width,
                       int height, long &covered, long &uncovered) {
    long lost = 0;
    covered = uncovered = 0;
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            const std::uint32_t o = whole[at];
            // Only where the whole model shows one object on every side: along an
            // outline, whole-pixel corners decide, not preparation.
            if (o == 0 || whole[at - 1] != o || whole[at + 1] != o || whole[at - width] != o || whole[at + width] != o)
                continue;
            ++covered;
            lost += prepared[at] != o;
            uncovered += prepared[at] == 0;
        }
    return lost;
}

double OrderingAudit::lostPercent(std::size_t v) const {
    return v < wholeCovered.size() && wholeCovered[v] ? 100.0 * double(lostPixels[v]) / double(wholeCovered[v]) : 0.0;
}

double OrderingAudit::lostPercent() const {
    long covered = 0, lost = 0;
    for (std::size_t v = 0; v < wholeCovered.size(); ++v) covered += wholeCovered[v], lost += lostPixels[v];
    return covered ? 100.0 * double(lost) / double(covered) : 0.0;
}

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
    score.nearestObject.assign(pixels, 0);
    for (std::size_t at = 0; at < pixels; ++at)
        if (nearest[at]) score.nearestObject[at] = objectOf(r, order[nearest[at] - 1]) + 1;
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
        if (result.orderings.empty()) {
            result.interpenetrating = interpenetratingObjects(session.renderer->model());
            result.interpenetrationNote = interpenetrationNote(mesh, result.interpenetrating);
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
            FrameScore score = scoreFrame(*session.renderer, frame.width, frame.height);
            long covered = 0, uncovered = 0;
            const long lost =
                lostInPreparation(wholeModelObjects(mesh, *session.renderer, frame.width, frame.height),
                                  score.nearestObject, frame.width, frame.height, covered, uncovered);
            audit.uncoveredPixels.push_back(uncovered);
            audit.wholeCovered.push_back(covered);
            audit.lostPixels.push_back(lost);
            score.nearestObject = {};
            audit.frames.push_back(std::move(score));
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
    out += "\nlost in preparation: share of the whole model's covered pixels left uncovered or showing another object\n";
    row("view", [&](const OrderingAudit &o) { std::snprintf(cell, sizeof cell, " %11s", orderName(o.order)); });
    for (std::size_t v = 0; v < r.views.size(); ++v)
        row(r.views[v].name.c_str(),
            [&](const OrderingAudit &o) { std::snprintf(cell, sizeof cell, " %10.3f%%", o.lostPercent(v)); });
    row("all views", [&](const OrderingAudit &o) { std::snprintf(cell, sizeof cell, " %10.3f%%", o.lostPercent()); });
    if (!r.interpenetrationNote.empty()) out += r.interpenetrationNote + "\n";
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
