// mesh_wire.h: a model reader's answer (a mesh, or the reason there is none) as plain
// bytes, for the pipe between the caged reader and the program.
#pragma once

#include "host/model_load.h"

#include <sys/uio.h>

#include <string>
#include <string_view>
#include <vector>

namespace voxira::host {

// Every field of the answer, in a fixed order, little-endian.
std::string encodeLoadResult(const LoadResult &result);

// The same bytes in pieces, to be written one after the other: the mesh's large arrays
// where they lie in `result`, which must outlive the answer.
struct WireAnswer {
    struct Piece {
        const char *external;  // null: `size` bytes of `own` from `offset`
        std::size_t offset, size;
    };
    std::string own;  // the small fields
    std::vector<Piece> pieces;
    std::vector<iovec> iovecs() const;
    std::string flat() const;
    std::size_t size() const;
};
WireAnswer encodeLoadResultInPlace(const LoadResult &result);

// The answer back, every count checked against the bytes that remain and every index
// against what it names (positions, materials, meshes), before anything is sized by it.
// False, with `why` set, for an answer that is cut short, overlong or inconsistent.
bool decodeLoadResult(std::string_view bytes, LoadResult &result, std::string &why);

}  // namespace voxira::host
