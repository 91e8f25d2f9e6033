// ply_reader.h: the common layout of binary PLY files (little-endian vertices of float
// positions, optional float normals and byte colours, then faces as lists of 32-bit
// indices) read without the importer, to the very mesh the importer's path gives.
#pragma once

#include "host/mesh.h"

#include <string>

namespace voxira::host {

// True with `mesh` filled when the file is a binary PLY of the common layout that this
// reader takes whole. False (`mesh` left as it was) for any other file, layout or content
// it does not vouch for: a count or size the file cannot hold, faces of under three
// corners or of mixed kinds, a corner past the vertices, coordinates or normals the
// importer's checks would mend or refuse, vertices so close that the importer's joining
// could merge them where this reader does not. The importer then reads the file and
// gives its own answer.
bool readCommonPly(const std::string &path, SourceMesh &mesh);

}  // namespace voxira::host
