// scene_file.h: one frame's inputs to the libraries, as the host hands them over, and
// their writing as a JSON scene file that another host can replay call for call.
#pragma once

#include "host/frame.h"
#include "host/image/png.h"
#include "voxira/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace voxira::host {

// Everything the exports take for one frame: the model arrays (with their room), the
// renderer's record of the frame (its scalars and calls), the tables and the tree build.
struct SceneInputs {
    std::string model;   // the subject: a file name or "default scene"
    ViewOptions options; // as the command line gave them

    std::vector<VertexRecord> vertices;  // model array, room for cuts included
    std::vector<PolygonRecord> polygons;
    int vertexCount = 0, polygonCount = 0;

    FrameScalars view;  // the frame's scalars, as the renderer hands them over

    std::vector<std::int32_t> cosTable, sinTable;
    image::Palette palette{};
    std::vector<std::int16_t> shades;
    std::vector<std::int32_t> intensity;

    bool tree = false;
    TreeBuild treeBuild;

    FrameCalls calls;  // as the renderer makes them
};

// The inputs of a frame of `view` through `renderer` (as set up by openSession), before
// any frame has been drawn. Only the view's angles, shading, outline, grid, background
// and light may differ from the view the renderer was made for.
SceneInputs describeScene(const Renderer &renderer, const ViewOptions &view, const std::string &model);

// The scene as JSON text: one object, arrays of records as arrays of their fields.
std::string sceneJson(const SceneInputs &scene);

// Writes the JSON beside `path` and renames it over `path` once complete.
image::WriteResult writeScene(const std::string &path, const SceneInputs &scene);

}  // namespace voxira::host
