// model_input.h: the model formats that can be read, and a model read from standard
// input by way of a private temporary file.
#pragma once

#include "host/import_cage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace voxira::host {

// The file extensions the importer reads, lower case, without dots, sorted.
const std::vector<std::string> &readableFormats();

// The format `head` (the first bytes of a model, `size` bytes in all) is written in, as
// an extension ("obj", "ply", "stl", "off", "glb", "gltf", "3ds", "dae"), or empty when
// the content does not say.
std::string sniffModelFormat(const std::string &head, std::uintmax_t size);

// Copies standard input into a file of mode 0600 in a fresh private folder, named with
// `format` as its extension (or the one sniffed from the content), reads it as
// loadModelCaged does, and removes both. Never throws or exits.
LoadResult loadStandardInput(const std::string &format, const ReaderLimits &limits);

}  // namespace voxira::host
