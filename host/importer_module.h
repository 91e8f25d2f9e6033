// importer_module.h: the importer (assimp and the program's reading of its scenes) as a
// module of the program's own, libvoxira_import.so, loaded where a model file needs it:
// in the caged reader, for a file the plain PLY reader does not take. The program itself
// starts without it. The calls are plain C; the mesh crosses as the reader's answer
// (host/mesh_wire.h), checked on the program's side like any answer of the reader.
#pragma once

#include <cstddef>

extern "C" {

// Receives bytes the module made; they are gone after the call.
typedef void (*VoxiraImportTake)(void *context, const char *bytes, std::size_t size);

// Reads the model file at `path` and hands `take` the answer: a mesh or the reason there
// is none. False when not even an answer could be made (out of memory).
typedef bool (*VoxiraImportRead)(const char *path, VoxiraImportTake take, void *context);

// Hands `take` the file extensions the importer reads, as it lists them: "*.3ds;*.obj;...".
typedef bool (*VoxiraImportExtensions)(VoxiraImportTake take, void *context);
}

namespace voxira::host {

inline constexpr const char *kImporterModule = "libvoxira_import.so";
// The library beside which the module lies.
inline constexpr const char *kEngineLibrary = "libvoxira1.so.1";
inline constexpr const char *kImporterRead = "voxira_import_read";
inline constexpr const char *kImporterExtensions = "voxira_import_extensions";

}  // namespace voxira::host
