// fitting.h: the host's rules for fitting a model to the libraries' limits for one
// view: the radius and counts an ordering takes, and what to try when a model does not
// fit after all.
#pragma once

#include "host/frame.h"
#include "host/prepare.h"

#include <cstddef>

namespace voxira::host {

// Every prepared model fits a sphere of this radius in model units, well inside the
// 16-bit coordinates once turned and zoomed.
inline constexpr int kModelRadius = 4096;

// The hidden-surface pass undoes the perspective with the 32-bit product
// (eye - x) * z * 1024: x and z within r of the centre need r * r * 1024 below 2^31.
inline constexpr double kPerspectiveRadiusSquared = static_cast<double>(1 << 21);
// Zoomed points may reach this far beyond the radius before the check.
inline constexpr double kPerspectiveMargin = 1.1;

// The hidden-surface pass measures a distance from a polygon's plane as a 32-bit
// product of its unnormalised normal (twice its area) and a coordinate difference;
// the largest face times the radius, zoomed, is kept below a twelfth of 2^31.
inline constexpr double kPlaneProductBudget = 2147483648.0 / 12;
// The smallest radius the budget may shrink a model to.
inline constexpr int kSmallestHiddenRadius = 256;

// A BSP tree holds kNodeTable polygons, cut parts included: a model of at most 1400
// polygons leaves 856 nodes for the parts of its cuts.
inline constexpr int kTreeModelPolygons = 1400;
// Every cut appends two vertices; the model leaves room for one cut per node within
// the 16-bit vertex numbers.
inline constexpr int kTreeModelVertices = 32767 - 2 * kNodeTable;
// When a tree overflows all the same, the model is simplified to 17/20 of its
// polygons and the tree built again, this many times at most; models of fewer than
// kSmallestTreeRetry polygons are not retried.
inline constexpr int kTreeShrinkNumerator = 17, kTreeShrinkDenominator = 20;
inline constexpr int kTreeAttempts = 12;
inline constexpr std::size_t kSmallestTreeRetry = 16;

// How a model must be prepared for this view: its radius and the counts the ordering
// can take.
PrepareOptions prepareOptionsFor(const ViewOptions &view);

// For the hidden-surface ordering: the radius at which the prepared model's largest
// face keeps the plane products within their budget (`radius` when it already does).
int hiddenRadiusFor(const PreparedModel &model, const ViewOptions &view, int radius);

// The polygon count to simplify to after a tree of `polygons` overflowed.
int fewerPolygonsForTree(std::size_t polygons);

}  // namespace voxira::host
