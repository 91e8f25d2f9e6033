// camera.h: where the camera stands: the named views, the turns of a camera circling an
// upright model at a fixed height, and the turn that stands a model up on its own axis.
#pragma once

#include "host/mesh.h"

#include <vector>

namespace voxira::host {

enum class ViewPreset { Front, Back, Left, Right, Top, Bottom, Iso };
inline constexpr ViewPreset kEveryViewPreset[] = {ViewPreset::Front, ViewPreset::Back,   ViewPreset::Left,
                                                  ViewPreset::Right, ViewPreset::Top,    ViewPreset::Bottom,
                                                  ViewPreset::Iso};
const char *viewPresetName(ViewPreset preset);  // front, back, left, right, top, bottom, iso

inline constexpr UpAxis kEveryUpAxis[] = {UpAxis::PlusX,  UpAxis::PlusY,  UpAxis::PlusZ,
                                          UpAxis::MinusX, UpAxis::MinusY, UpAxis::MinusZ};
const char *upAxisName(UpAxis up);  // x, y, z, -x, -y, -z

// The camera's height above the model's horizon, in degrees, and how far the model is
// turned about its up axis (0 shows its front, as a right-handed file faces +z;
// 90 its left side).
struct Orbit {
    double elevation = 20;
    double yaw = 30;
};
Orbit presetOrbit(ViewPreset preset);
// Where the camera stands unless told: a little above the model's front, a third of
// the way round to its left side.
inline constexpr Orbit kDefaultOrbit{20, 30};

// The turns the frame takes (about x, then y, then z, in degrees) for an upright model
// seen from `orbit`: the model turns about its up axis first, then the camera rises.
Vec3 orbitAngles(Orbit orbit);

// Frame `frame` of a turntable of `frames`: one full turn about the up axis from
// `start`, every frame from the start's height.
Vec3 turntableAngles(Orbit start, int frame, int frames);
// The turns of every frame of a turntable of `frames` from `start`: the frames' own, and
// what a turntable's view frames (ViewOptions::framedTurns) so the model keeps its size.
std::vector<Vec3> turntablePath(Orbit start, int frames);

// The turns as one rotation, rows applied to a column (x, y, z), the way the frame turns
// a model; and back (angles in -180..180, the x turn 0 where the y turn is a quarter).
struct Turn {
    double m[3][3];
};
Turn turnOf(Vec3 anglesDegrees);
Vec3 anglesOf(const Turn &turn);

// `p` with the model's `up` axis turned to +y, the other axes following by a rotation
// (a right-handed model stays right-handed). Exact: it only swaps and negates.
Vec3 uprighted(Vec3 p, UpAxis up);

}  // namespace voxira::host
