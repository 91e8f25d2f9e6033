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
// A binary PLY file of the common layout is read without the importer, to the same mesh.
LoadResult loadModel(const std::string &path);

// loadModel() through the importer alone, whatever the file.
LoadResult loadModelByImporter(const std::string &path);

// A face's colour from its corners' colours (0..1 as the file holds them): their mean.
image::Rgb meanCornerColour(const std::vector<Vec3> &colours, std::span<const std::uint32_t> corners, bool linear);

}  // namespace voxira::host
