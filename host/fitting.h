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

// A BSP tree holds kNodeTable polygons (the table the host declares names every
// polygon number), cut parts included, and every cut appends two polygons and two
// vertices: a model takes half of each, and leaves the other half for the cuts.
inline constexpr int kTreeModelPolygons = kNodeTable / 2;
inline constexpr int kTreeModelVertices = 32767 / 2;
// When a tree overflows all the same, the model is simplified to 17/20 of its
// polygons and the tree built again, this many times at most; models of fewer than
// kSmallestTreeRetry polygons are not retried.
inline constexpr int kTreeShrinkNumerator = 17, kTreeShrinkDenominator = 20;
inline constexpr int kTreeAttempts = 12;
inline constexpr std::size_t kSmallestTreeRetry = 16;

// How a model must be prepared for this view: its radius and the counts the ordering
// can take.
PrepareOptions prepareOptionsFor(const ViewOptions &view);

// The polygon count to simplify to after a tree of `polygons` overflowed.
int fewerPolygonsForTree(std::size_t polygons);

}  // namespace voxira::host
