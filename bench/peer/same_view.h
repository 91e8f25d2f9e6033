// same_view.h: the peer's scene read back from one of our frames (its mesh, the turn of
// its view array and the placement of its pixels), so that both draw the same picture.
#pragma once

#include "bench/peer/gl_frame.h"
#include "host/frame.h"

#include <string>

namespace voxira::peer {

struct SceneResult {
    GlScene scene;
    std::string error;  // empty when the scene could be worked out
};

// `renderer` must have drawn a frame with `view`. The mesh is the prepared model's, its
// polygons cut into fans; the turn and the pixel placement are fitted by least squares
// to the view array and the pixel positions of that frame, so whatever rules the host
// uses for its view window, the peer sees the same.
SceneResult sceneFromFrame(const host::Renderer &renderer, const host::ViewOptions &view);

}  // namespace voxira::peer
