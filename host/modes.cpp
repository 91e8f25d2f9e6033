// modes.cpp: the words that name the shading modes and orderings.
#include "host/modes.h"

namespace voxira::host {

const char *shadingName(Shading s) {
    switch (s) {
    case Shading::None: return "none";
    case Shading::Lambert: return "lambert";
    case Shading::Gouraud: return "gouraud";
    case Shading::Phong: return "phong";
    }
    return "?";
}

const char *orderName(Order o) {
    switch (o) {
    case Order::Depth: return "depth";
    case Order::Hidden: return "hidden";
    case Order::Bsp: return "bsp";
    case Order::BspInsert: return "bsp-insert";
    }
    return "?";
}

}  // namespace voxira::host
