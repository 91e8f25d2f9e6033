// audit.h: how often each painting order shows a farther polygon over a nearer one,
// measured pixel by pixel against a depth reference, over a set of views.
#pragma once

#include "host/frame.h"
#include "host/image/png.h"
#include "host/interpenetration.h"
#include "host/mesh.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace voxira::host {

struct AuditView {
    std::string name;
    Vec3 anglesDegrees;
};

// Eight turns about the vertical axis after a tilt of 20 degrees, as a turntable turns,
// then straight from the top and from below.
std::vector<AuditView> auditViews();

// One frame's verdict. `covered` counts the pixels that show a polygon; `wrong` those
// where the polygon shown lies farther than the nearest polygon there, by more than the
// depth tolerance. `wrongMask` holds 1 at each wrong pixel, top-down rows of `width`.
struct FrameScore {
    long covered = 0;
    long wrong = 0;
    std::vector<std::uint8_t> wrongMask;
    // The object (the file's mesh number + 1, 0 for none) nearest at each pixel in the
    // prepared model, for the measure of what preparation lost.
    std::vector<std::uint32_t> nearestObject;
    double percent() const { return covered ? 100.0 * static_cast<double>(wrong) / static_cast<double>(covered) : 0.0; }
};

// Scores the renderer's last frame: its painting order, screen points and view depths.
FrameScore scoreFrame(const Renderer &renderer, int width, int height);

// The object nearest at each pixel (the file's mesh number + 1, 0 for none) when the
// whole file, unsimplified, is seen as the renderer's last frame saw its model: every
// face in floating point, placed by the renderer's own vertices.
std::vector<std::uint32_t> wholeModelObjects(const SourceMesh &mesh, const Renderer &renderer, int width, int height);

// Of the pixels `whole` covers with one object on every side, how many `prepared`
// leaves uncovered or gives another object; the first count is `covered`, and of the
// lost ones those left uncovered are `uncovered`.
long lostInPreparation(const std::vector<std::uint32_t> &whole, const std::vector<std::uint32_t> &prepared, int width,
                       int height, long &covered, long &uncovered);

// The same for any painting order of the renderer's polygons (for tests).
FrameScore scoreOrder(const Renderer &renderer, const std::vector<std::int16_t> &paintOrder, int width, int height);

struct OrderingAudit {
    Order order = Order::Depth;
    std::size_t polygons = 0;  // as prepared for this ordering
    int treePolygons = 0;      // for the BSP orderings, cut parts included
    std::vector<std::string> notes;
    std::vector<FrameScore> frames;  // one per view
    std::vector<Frame> pictures;     // one per view, when asked for
    // Per view, what preparation lost: of the pixels the whole model (as the file holds
    // it, unsimplified) covers away from any object's outline, those the prepared model
    // leaves uncovered or covers with another object.
    std::vector<long> wholeCovered, lostPixels;
    std::vector<long> uncoveredPixels;  // per view, the lost pixels the prepared model leaves uncovered
    double lostPercent(std::size_t view) const;
    double lostPercent() const;
    long covered() const;
    long wrong() const;
    double percent() const { return covered() ? 100.0 * static_cast<double>(wrong()) / static_cast<double>(covered()) : 0.0; }
};

struct AuditOptions {
    ViewOptions view;  // size, projection, zoom and light; shading and order are the audit's
    std::vector<Order> orders{Order::Depth, Order::Hidden, Order::Bsp};
    bool keepPictures = false;  // for the heat map
    // Called after each frame with the frames done and the frames in all.
    std::function<void(int done, int total)> progress;
};

struct AuditResult {
    std::string error;  // set when an ordering could not be set up
    std::vector<AuditView> views;
    std::vector<OrderingAudit> orderings;
    // Objects of the model (as the first ordering prepared it) that pass through each
    // other, and the line that says so (empty when none do).
    std::vector<Interpenetration> interpenetrating;
    std::string interpenetrationNote;
};

// Each ordering is prepared as `voxira render --order` would prepare it, so each column
// measures what that ordering shows of the model.
AuditResult runAudit(const SourceMesh &mesh, const AuditOptions &options);

// Rows per view, a column per ordering, the share of wrong pixels in per cent, then the
// share over all views and the polygon counts.
std::string auditTable(const AuditResult &result);

// A panel per view and ordering (rows views, columns orderings, in the table's order):
// the frame in grey with its wrong pixels in red, panels apart by white lines.
struct Heatmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    image::Palette palette{};
    image::PaletteImage image() const { return {width, height, width, pixels.data(), &palette}; }
};
Heatmap auditHeatmap(const AuditResult &result);

}  // namespace voxira::host
