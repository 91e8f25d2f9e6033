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

// Never throws or exits. A missing or unreadable file, a format the importer cannot
// read, and a file without a single polygon all come back as ok = false.
LoadResult loadModel(const std::string &path);

}  // namespace voxira::host
