// model_claims.h: a model file's header checked against the file before the importer
// reads it.
#pragma once

#include <string>

namespace voxira::host {

// The importers size their arrays by a header's counts and read on past the end of a
// file cut short, or loop there; one importer also moves a face's corner that names a
// vertex past the end onto the last vertex. The reason a PLY, OFF or STL file cannot
// hold what its header claims, or empty when it can (or is of another kind).
std::string checkClaims(const std::string &path);

}  // namespace voxira::host
