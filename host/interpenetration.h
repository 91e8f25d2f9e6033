// interpenetration.h: whether the objects of a prepared model pass through each other,
// which no painting order of whole polygons can show right.
#pragma once

#include "host/mesh.h"
#include "host/prepare.h"

#include <cstdint>
#include <string>
#include <vector>

namespace voxira::host {

struct Interpenetration {
    std::uint32_t meshA = 0, meshB = 0;  // the file's mesh numbers, meshA < meshB
};

// The pairs of objects (the file's meshes) of which an edge of one pierces a polygon of
// the other, more than a model unit inside it, in mesh order. Objects that only touch,
// or rest face to face, do not count. At most `most` pairs are looked for.
std::vector<Interpenetration> interpenetratingObjects(const PreparedModel &model, std::size_t most = 16);

// One line for the person choosing an ordering, empty when no objects interpenetrate:
// which objects, and that only the BSP orderings, which cut polygons, paint them right.
std::string interpenetrationNote(const SourceMesh &mesh, const std::vector<Interpenetration> &pairs);

}  // namespace voxira::host
