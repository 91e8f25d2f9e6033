// model_load.cpp: model files to one mesh of polygons: binary PLY files of the common
// layout read here, every other file through the importer's module.
#include "host/model_load.h"

#include "host/importer_module.h"
#include "host/mesh_wire.h"
#include "host/model_claims.h"
#include "host/ply_reader.h"

#include <dlfcn.h>
#include <link.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace voxira::host {

namespace {

// A pipe or a device is refused before it is opened: opening a pipe waits for a writer,
// and a device may never end.
std::string checkReadable(const std::string &path) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return "no such file";
    if (std::filesystem::is_directory(status)) return "is a directory, not a model file";
    if (!std::filesystem::is_regular_file(status)) return "is not a regular file (a pipe or a device), not a model file";
    std::ifstream probe(path, std::ios::binary);
    if (!probe) return std::strerror(errno ? errno : EACCES);
    if (std::filesystem::file_size(path, ec) == 0) return "file is empty";
    return {};
}

// The importer's module, loaded on first use and kept: its library's objects may live
// as long as the program.
struct Importer {
    VoxiraImportRead read = nullptr;
    VoxiraImportExtensions extensions = nullptr;
    std::string error;
};

// The module lies beside the program's libraries: next to libvoxira1 in the build, in
// their folder's voxira/ where they are installed. It is looked for from where that
// library was loaded, whoever asks the loader and whatever its search path (a sanitizer's
// loader asks from its own library), and last by name alone.
std::vector<std::string> importerPlaces() {
    std::vector<std::string> places;
    link_map *engine = nullptr;
    if (void *handle = dlopen(kEngineLibrary, RTLD_NOW | RTLD_NOLOAD)) {
        if (dlinfo(handle, RTLD_DI_LINKMAP, &engine) == 0 && engine && engine->l_name && *engine->l_name) {
            const std::filesystem::path folder = std::filesystem::path(engine->l_name).parent_path();
            places.push_back((folder / kImporterModule).string());
            places.push_back((folder / "voxira" / kImporterModule).string());
        }
        dlclose(handle);  // it stays loaded: the program links it
    }
    places.push_back(kImporterModule);
    return places;
}

Importer loadImporter() {
    Importer m;
    std::string why = kImporterModule;
    for (const std::string &place : importerPlaces()) {
        void *module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            if (const char *error = dlerror()) why = error;
            continue;
        }
        m.read = reinterpret_cast<VoxiraImportRead>(dlsym(module, kImporterRead));
        m.extensions = reinterpret_cast<VoxiraImportExtensions>(dlsym(module, kImporterExtensions));
        if (m.read && m.extensions) return m;
        why = place + " is not the program's importer";
        m = {};
    }
    m.error = "the model importer cannot be loaded (" + why + ")";
    return m;
}

const Importer &importer() {
    static const Importer m = loadImporter();
    return m;
}

void appendTo(void *text, const char *bytes, std::size_t size) { static_cast<std::string *>(text)->append(bytes, size); }

}  // namespace

LoadResult loadModel(const std::string &path) {
    LoadResult result;
    if (loadModelWithoutImporter(path, result)) return result;
    return loadModelByImporter(path);
}

bool loadModelWithoutImporter(const std::string &path, LoadResult &result) {
    result = {};
    if (std::string why = checkReadable(path); !why.empty()) {
        result.error = why;
        return true;
    }
    result.ok = readCommonPly(path, result.mesh);
    return result.ok;
}

LoadResult loadModelByImporter(const std::string &path) {
    LoadResult result;
    if (std::string why = checkReadable(path); !why.empty()) {
        result.error = why;
        return result;
    }
    if (std::string why = checkClaims(path); !why.empty()) {
        result.error = why;
        return result;
    }
    const Importer &m = importer();
    if (!m.error.empty()) {
        result.error = m.error;
        return result;
    }
    std::string answer;
    if (!m.read(path.c_str(), appendTo, &answer)) {
        result.error = "not enough memory to read the model";
        return result;
    }
    // The module is the program's own; its answer is held to the same checks all the same.
    std::string why;
    if (!decodeLoadResult(answer, result, why)) result.error = "the model importer failed (" + why + ")";
    return result;
}

std::string importerExtensions(std::string &error) {
    const Importer &m = importer();
    std::string list;
    if (!m.error.empty())
        error = m.error;
    else if (!m.extensions(appendTo, &list))
        error = "not enough memory to list the importer's formats";
    return list;
}

}  // namespace voxira::host
