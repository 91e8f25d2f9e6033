// splitter_order.h: the order in which the host hands its polygons to a BSP build.
// Both builds split on the first polygon of each list, so this order shapes the tree
// and decides how many polygons get cut.
#pragma once

#include "voxira/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace voxira::host {

struct SplitterTrial {
    const char *order;  // which ordering was tried
    int cuts = -1;      // polygons the build cut; -1 when the tree did not fit
    double seconds = 0;
};

struct SplitterChoice {
    std::vector<std::int16_t> list;  // polygons 0..count-1 in the order chosen
    std::vector<SplitterTrial> trials;
    std::size_t chosen = 0;  // the trial whose order was kept
};

// Tries a few orderings of polygons 0..count-1 (the polygons whose planes span the fewest
// others first, by a sample; the largest first; the largest groups of coplanar polygons
// first; the file's order) by building the tree over copies of the arrays, and keeps the
// one that cuts least, the earlier on a tie. `polygons` and `vertices` are the host's
// arrays with their room for cuts; the build's room is declared for the trials and left
// declared. The same input always gives the same choice.
SplitterChoice chooseSplitterOrder(const std::vector<PolygonRecord> &polygons, int count,
                                   const std::vector<VertexRecord> &vertices, int vertexCount, bool recursive);

}  // namespace voxira::host
