// model_load.h: reads a model file of any format the importer knows into a SourceMesh.
#pragma once

#include "host/mesh.h"
#include "host/palette.h"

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

// What loadModel() answers without the importer, where it can: for a binary PLY file of
// the common layout, and for a file that cannot be read at all. False when the file is
// the importer's to read.
bool loadModelWithoutImporter(const std::string &path, LoadResult &result);

// loadModel() through the importer alone, whatever the file. The importer is a module
// (host/importer_module.h), loaded by the first call; without it, every such file comes
// back as ok = false with "the model importer cannot be loaded (...)".
LoadResult loadModelByImporter(const std::string &path);

// The importer's file extensions as it lists them ("*.3ds;*.obj;..."); empty, with
// `error` set, when its module cannot be loaded.
std::string importerExtensions(std::string &error);

// A face's colour from its corners' colours (0..1 as the file holds them): their mean.
// Both readers colour faces so, the plain PLY reader and the importer's module.
inline image::Rgb meanCornerColour(const std::vector<Vec3> &colours, std::span<const std::uint32_t> corners,
                                   bool linear) {
    Vec3 sum;
    for (std::uint32_t c : corners) sum = sum + colours[c];
    const Vec3 mean = sum * (1.0 / static_cast<double>(corners.size()));
    return {fileChannel(static_cast<float>(mean.x), linear), fileChannel(static_cast<float>(mean.y), linear),
            fileChannel(static_cast<float>(mean.z), linear)};
}

}  // namespace voxira::host
