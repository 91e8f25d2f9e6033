// default_scene.h: the scene rendered when no model file is named.
#pragma once

#include "host/mesh.h"

namespace voxira::host {

// A faceted cube, a smooth sphere, a smooth torus, a faceted pyramid and a cylinder with
// many-sided caps over a chequered floor, apart from one another at different depths and
// overlapping on screen, so that every ordering has work to do. Units are arbitrary; the scene is
// prepared like any file.
SourceMesh defaultScene();

}  // namespace voxira::host
