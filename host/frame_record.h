// frame_record.h: one frame as the host hands it to the libraries: the calls in their
// order and the scalars they take. The renderer builds the record and runs it call by
// call; the scene file writes the same record out for another host to replay.
#pragma once

#include "voxira/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace voxira::host {

enum class Order;

// The calls a session makes, each named by its export.
enum class FrameCall : std::uint8_t {
    CreateBitmapDc,  // voxira_create_bitmap_dc
    CreateWindowDc,  // voxira_create_window_dc
    BspRoom,         // CBSPROOM
    BspNodeRoom,     // CBSPNODEROOM
    MakeBspTree,     // CMAKEBSPTREE
    InsertBspTree,   // CNMAKEBSPTREE
    RotateZyx,       // CROTATEZYX
    ViewScale,       // CVIEWSCALE
    PolyMaxMin,      // CPOLYMAXMIN
    Clipping,        // CCLIPPING
    BackFaceLoop,    // CBACKFACELOOP
    DepthSort,       // CVIEWPOLYZSORTHEAP
    Hidden,          // CHIDDEN
    BspWalk,         // CBSPPOLY
    ConvertScreen,   // CCONVERTSCREEN
    Refresh,         // CVIEWREFRESHC
    DestroyDc,       // voxira_destroy_dc
};
const char *exportName(FrameCall call);

// Once per session, every frame, and at the end.
struct FrameCalls {
    std::vector<FrameCall> setUp, frame, tearDown;
};
FrameCalls frameCallsFor(Order order);

// A device context's bitmap as the painters see it.
struct SurfaceShape {
    std::int16_t height = 0, width = 0;
    std::int32_t dibHeight = 0, pitch = 0;
};

// The BSP build the renderer runs once before the first frame, in model space: its
// inputs as handed over, and where the walk puts the viewer.
struct TreeBuild {
    std::string build;                             // CMAKEBSPTREE or CNMAKEBSPTREE
    std::int32_t polygonRoom = 0, vertexRoom = 0;  // what CBSPROOM declares
    std::vector<std::int16_t> list;                // the build's list, NoNode beyond the model
    std::int16_t listLast = -1;
    std::int16_t polygonCounter = 0, vertexCounter = 0;
    std::int32_t nodes = 0;                        // entries of the node table, all NoNode at first
    double viewerDistance = 0;                     // the walk's viewer along the line of sight
};

// The scalars of one frame's calls, as the exports take them.
struct FrameScalars {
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
    VertexRecord light{};
};

}  // namespace voxira::host
