// mesh_wire.h: a model reader's answer (a mesh, or the reason there is none) as plain
// bytes, for the pipe between the caged reader and the program.
#pragma once

#include "host/model_load.h"

#include <string>
#include <string_view>

namespace voxira::host {

// Every field of the answer, in a fixed order, little-endian.
std::string encodeLoadResult(const LoadResult &result);

// The answer back, every count checked against the bytes that remain and every index
// against what it names (positions, materials, meshes), before anything is sized by it.
// False, with `why` set, for an answer that is cut short, overlong or inconsistent.
bool decodeLoadResult(std::string_view bytes, LoadResult &result, std::string &why);

}  // namespace voxira::host
