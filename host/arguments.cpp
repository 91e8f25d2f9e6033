// arguments.cpp: degrees to table units, the host's flags, the zoom and the light as the
// exports take them.
#include "host/arguments.h"

#include <cmath>

namespace voxira::host {

std::int16_t angleUnits(double degrees) {
    double units = std::fmod(std::round(degrees * kAngleUnitsPerTurn / 360.0), kAngleUnitsPerTurn);
    if (units < 0) units += kAngleUnitsPerTurn;
    return static_cast<std::int16_t>(units);
}

std::int16_t hostFlag(bool on) { return on ? VOXIRA_TRUE : VOXIRA_FALSE; }

std::int32_t zoomScale(double zoom) { return static_cast<std::int32_t>(std::lround(zoom * 1024.0)); }

VertexRecord lightRecord(Vec3 light) {
    VertexRecord r{};
    const Vec3 l = normalised(light);
    r.nx = static_cast<std::int16_t>(std::trunc(l.x * 1024.0));
    r.ny = static_cast<std::int16_t>(std::trunc(l.y * 1024.0));
    r.nz = static_cast<std::int16_t>(std::trunc(l.z * 1024.0));
    return r;
}

}  // namespace voxira::host
