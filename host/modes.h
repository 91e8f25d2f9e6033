// modes.h: the shading modes and orderings a frame is drawn with, and the words that
// name them on the command line, in titles and in messages.
#pragma once

#include "voxira/voxira1.h"

#include <cstdint>

namespace voxira::host {

// The shading codes as CVIEWREFRESHC takes them.
enum class Shading : std::int16_t {
    None = VOXIRA_SHADING_NONE,
    Lambert = VOXIRA_SHADING_LAMBERT,
    Gouraud = VOXIRA_SHADING_GOURAUD,
    Phong = VOXIRA_SHADING_PHONG,
};
enum class Order { Depth, Hidden, Bsp, BspInsert };

// Every mode and ordering, and the words that name them on the command line, in titles
// and in messages.
inline constexpr Shading kEveryShading[] = {Shading::None, Shading::Lambert, Shading::Gouraud, Shading::Phong};
inline constexpr Order kEveryOrder[] = {Order::Depth, Order::Hidden, Order::Bsp, Order::BspInsert};
const char *shadingName(Shading shading);  // none, lambert, gouraud, phong
const char *orderName(Order order);        // depth, hidden, bsp, bsp-insert
// The orderings that paint by a BSP tree, built once per session.
constexpr bool buildsTree(Order order) { return order == Order::Bsp || order == Order::BspInsert; }

}  // namespace voxira::host
