// camera.cpp: named views, the turntable's circle and standing a model up.
#include "host/camera.h"

#include <algorithm>
#include <cmath>

namespace voxira::host {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double radians(double degrees) { return degrees * kPi / 180.0; }
constexpr double degrees(double radians) { return radians * 180.0 / kPi; }

Turn product(const Turn &a, const Turn &b) {
    Turn t{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) t.m[i][j] += a.m[i][k] * b.m[k][j];
    return t;
}

// The single turns as the frame makes them: x takes +y toward -z, y takes +z toward -x,
// z takes +x toward -y, for a positive angle.
Turn aboutX(double a) {
    const double c = std::cos(radians(a)), s = std::sin(radians(a));
    return {{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
}
Turn aboutY(double a) {
    const double c = std::cos(radians(a)), s = std::sin(radians(a));
    return {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
}
Turn aboutZ(double a) {
    const double c = std::cos(radians(a)), s = std::sin(radians(a));
    return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
}

}  // namespace

const char *viewPresetName(ViewPreset p) {
    switch (p) {
    case ViewPreset::Front: return "front";
    case ViewPreset::Back: return "back";
    case ViewPreset::Left: return "left";
    case ViewPreset::Right: return "right";
    case ViewPreset::Top: return "top";
    case ViewPreset::Bottom: return "bottom";
    case ViewPreset::Iso: return "iso";
    }
    return "?";
}

const char *upAxisName(UpAxis up) {
    switch (up) {
    case UpAxis::PlusX: return "x";
    case UpAxis::PlusY: return "y";
    case UpAxis::PlusZ: return "z";
    case UpAxis::MinusX: return "-x";
    case UpAxis::MinusY: return "-y";
    case UpAxis::MinusZ: return "-z";
    }
    return "?";
}

Orbit presetOrbit(ViewPreset p) {
    switch (p) {
    case ViewPreset::Front: return {0, 0};
    case ViewPreset::Back: return {0, 180};
    case ViewPreset::Left: return {0, 90};
    case ViewPreset::Right: return {0, -90};
    case ViewPreset::Top: return {90, 0};
    case ViewPreset::Bottom: return {-90, 0};
    case ViewPreset::Iso: return {degrees(std::atan(1 / std::sqrt(2.0))), 45};  // the cube's corner
    }
    return {};
}

Turn turnOf(Vec3 a) { return product(aboutZ(a.z), product(aboutY(a.y), aboutX(a.x))); }

// Third row of Rz Ry Rx is (sin y, -cos y sin x, cos y cos x); the first column holds
// cos z cos y and -sin z cos y.
Vec3 anglesOf(const Turn &t) {
    const double sy = std::clamp(t.m[2][0], -1.0, 1.0);
    const double y = degrees(std::asin(sy));
    if (std::abs(sy) > 1 - 1e-12) {
        // Looking straight down or up: the x and z turns are one; let x take it all.
        return {degrees(std::atan2(t.m[1][2], t.m[1][1])), y, 0};
    }
    return {degrees(std::atan2(-t.m[2][1], t.m[2][2])), y, degrees(std::atan2(-t.m[1][0], t.m[0][0]))};
}

Vec3 orbitAngles(Orbit o) { return anglesOf(product(aboutX(o.elevation), aboutY(o.yaw))); }

Vec3 turntableAngles(Orbit start, int frame, int frames) {
    Orbit o = start;
    o.yaw = start.yaw + 360.0 * frame / (frames > 0 ? frames : 1);
    return orbitAngles(o);
}

std::vector<Vec3> turntablePath(Orbit start, int frames) {
    std::vector<Vec3> turns;
    for (int i = 0; i < frames; ++i) turns.push_back(turntableAngles(start, i, frames));
    return turns;
}

Vec3 uprighted(Vec3 p, UpAxis up) {
    switch (up) {
    case UpAxis::PlusY: return p;
    case UpAxis::MinusY: return {p.x, -p.y, -p.z};
    case UpAxis::PlusZ: return {p.x, p.z, -p.y};
    case UpAxis::MinusZ: return {p.x, -p.z, p.y};
    case UpAxis::PlusX: return {-p.y, p.x, p.z};
    case UpAxis::MinusX: return {p.y, -p.x, p.z};
    }
    return p;
}

}  // namespace voxira::host
