// model_load.h: reads a model file of any format the importer knows into a SourceMesh.
#pragma once

#include "host/mesh.h"

#include <string>

namespace voxira::host {

struct LoadResult {
    bool ok = false;
    std::string error;  // the reason only; the caller names the file
    SourceMesh mesh;
};

// Never throws or exits. A missing or unreadable file (or a pipe, a device), a format the
// importer cannot read, a header that claims more than the file holds, corners that are
// not finite numbers, and a file without a single polygon all come back as ok = false.
// Faces of fewer than three corners are left out and counted in `mesh.shortFaces`.
LoadResult loadModel(const std::string &path);

}  // namespace voxira::host
