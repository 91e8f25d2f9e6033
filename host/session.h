// session.h: a model made ready for one view: prepared within the limits of the chosen
// ordering, with the renderer set up (and the BSP tree built) over it.
#pragma once

#include "host/fitting.h"
#include "host/frame.h"
#include "host/mesh.h"

#include <memory>
#include <string>
#include <vector>

namespace voxira::host {

struct Session {
    std::unique_ptr<Renderer> renderer;
    std::vector<std::string> notes;  // one line per thing done to make the model fit
    std::string error;               // set when no renderer could be made
};

// `mesh` turned so that its `up` axis is +y.
SourceMesh standUp(const SourceMesh &mesh, UpAxis up);

// Prepares `mesh` for `view`, stood up on its up axis (the view's, else the file's), and
// sets up a renderer. When the BSP tree outgrows its node table the model is simplified
// further and the tree built again, a few times.
Session openSession(const SourceMesh &mesh, const ViewOptions &view);

}  // namespace voxira::host
