// arguments.h: how the host turns its options into the exports' arguments: table units,
// flags, the zoom, the light and the sizes of the arrays it hands over.
#pragma once

#include "host/mesh.h"
#include "voxira/voxira1.h"

#include <cstdint>

namespace voxira::host {

// Angles are turned into the table unit here: 3600 units per turn, so the cosine and
// sine tables hold 1800 entries, one per 0.2 degrees.
inline constexpr int kAngleUnitsPerTurn = 3600;

// The sizes of the arrays the host hands over, and the scalars no option sets.
inline constexpr int kNodeTable = VOXIRA_MAX_NODE_TABLE;   // the node table the host declares: every polygon number
inline constexpr int kInsertList = VOXIRA_MAX_NODE_TABLE + 1;  // the incremental build's list: to index 32767 and NoNode
inline constexpr int kMostHiddenPolygons = 32767;            // the hidden-surface pass: every 16-bit list position
inline constexpr std::int16_t kDepthCue = 4;    // shading fades to nothing 4 window half-widths deep
inline constexpr double kParallelViewer = 1.0e6;  // the walk's viewer for a parallel view, along the sight line
std::int16_t angleUnits(double degrees);        // degrees to table units, 0..3599
std::int16_t hostFlag(bool on);                 // the host's true (-1) or false (0)
std::int32_t zoomScale(double zoom);            // the zoom as CVIEWSCALE takes it, 1024 for 1.0
// The light as the shading exports take it: unit length, truncated so it never exceeds
// 1024 and the Phong table index stays in range.
VertexRecord lightRecord(Vec3 light);

}  // namespace voxira::host
