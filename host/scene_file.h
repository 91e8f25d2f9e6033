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

// A device context's bitmap as the painters see it.
struct SurfaceShape {
    std::int16_t height = 0, width = 0;
    std::int32_t dibHeight = 0, pitch = 0;
};

// Everything the exports take for one frame: the model arrays (with their room), the
// view's scalars, the tables, and the calls in the order the host makes them.
struct SceneInputs {
    std::string model;   // the subject: a file name or "default scene"
    ViewOptions options; // as the command line gave them

    std::vector<VertexRecord> vertices;  // model array, room for cuts included
    std::vector<PolygonRecord> polygons;
    int vertexCount = 0, polygonCount = 0;

    std::int16_t angleX = 0, angleY = 0, angleZ = 0;  // table units
    std::int16_t eyeX = 0, eyeY = 0, eyeZ = 0;
    std::int16_t perspective = 0;
    std::int16_t moveX = 0, moveY = 0, moveZ = 0;
    std::int32_t scale = 1024;
    std::int16_t viewLeft = 0, viewRight = 0, viewBottom = 0, viewTop = 0;
    std::int16_t offsetX = 0, offsetY = 0;
    float scaleX = 1, scaleY = 1;
    SurfaceShape bitmap, window;
    std::int16_t shading = 0, ambient = 0, bandLength = 0, bandFirst = 0, depthCue = 0;
    std::int16_t grid = 0, gridStepX = 0, gridStepY = 0;
    std::int16_t fill = 0, outline = 0, background = 0;
    std::int16_t cull = 0, cullMode = 0;
    // The dirty box the refresh starts from: the whole view window on a first frame.
    std::int16_t lastRight = 0, lastLeft = 0, lastTop = 0, lastBottom = 0;

    std::vector<std::int32_t> cosTable, sinTable;
    image::Palette palette{};
    std::vector<std::int16_t> shades;
    std::vector<std::int32_t> intensity;
    VertexRecord light{};

    bool tree = false;
    TreeBuild treeBuild;

    std::vector<std::string> setUpCalls, frameCalls, tearDownCalls;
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
