// model_load.cpp: model files through assimp, flattened into one mesh of polygons.
#include "host/model_load.h"

#include "host/file_text.h"
#include "host/model_claims.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>
#include <vector>

namespace voxira::host {

namespace {

std::uint8_t channel(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

// Assimp hands every file a material; "DefaultMaterial" and plain greys carry no
// intent, so the caller may colour such models from its own set.
bool meaningfulColour(const aiMaterial *m, aiColor3D &out) {
    aiString name;
    m->Get(AI_MATKEY_NAME, name);
    if (std::strcmp(name.C_Str(), AI_DEFAULT_MATERIAL_NAME) == 0) return false;
    if (m->Get(AI_MATKEY_COLOR_DIFFUSE, out) != AI_SUCCESS) return false;
    return true;
}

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

// ---- The importer's scene, mended before its own checks ------------------------------

// The importers mark a mesh's kinds of face by what they meant to read: faces of one or
// two corners in a mesh of polygons go unmarked (and fail the importer's checks), and a
// face of no corners at all brings down its sort by kind. Marked as what they are, points
// and lines, they are sorted out like any other; the count is of the faces so mended.
std::size_t markShortFaces(aiScene *scene) {
    std::size_t mended = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        aiMesh *m = scene->mMeshes[i];
        if (!m || !m->mFaces) continue;
        const unsigned claimed = m->mPrimitiveTypes;
        unsigned kinds = 0;
        for (unsigned f = 0; f < m->mNumFaces; ++f) {
            aiFace &face = m->mFaces[f];
            if (face.mNumIndices == 0 && m->mNumVertices > 0) {
                delete[] face.mIndices;
                face.mIndices = new unsigned[1]{0};
                face.mNumIndices = 1;
                ++mended;
            } else if (face.mNumIndices == 1 && !(claimed & aiPrimitiveType_POINT)) {
                ++mended;
            } else if (face.mNumIndices == 2 && !(claimed & aiPrimitiveType_LINE)) {
                ++mended;
            }
            kinds |= face.mNumIndices == 1   ? aiPrimitiveType_POINT
                     : face.mNumIndices == 2 ? aiPrimitiveType_LINE
                     : face.mNumIndices == 3 ? aiPrimitiveType_TRIANGLE
                                             : aiPrimitiveType_POLYGON;
        }
        if (kinds) m->mPrimitiveTypes = (m->mPrimitiveTypes & ~0xfu) | kinds;
    }
    return mended;
}

// Corners of faces that are not numbers, or beyond single precision, have no place in
// a picture, and a mesh whose corners all fall on one point in single precision (far
// from the origin, or written so) has nothing to show: the importer's own clean-up would
// drop such a mesh without a word.
std::string checkCorners(const aiScene *scene) {
    bool anyFace = false, anyExtent = false;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh *m = scene->mMeshes[i];
        if (!m || !m->mFaces || !m->mVertices) continue;
        const aiVector3D *first = nullptr;
        for (unsigned f = 0; f < m->mNumFaces; ++f) {
            const aiFace &face = m->mFaces[f];
            if (face.mNumIndices < 3 || !face.mIndices) continue;
            for (unsigned k = 0; k < face.mNumIndices; ++k) {
                if (face.mIndices[k] >= m->mNumVertices) continue;  // the importer's checks name it
                const aiVector3D &p = m->mVertices[face.mIndices[k]];
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                    return "the model has coordinates that are not finite numbers (NaN or infinite)";
                if (!first) first = &p;
                anyExtent = anyExtent || p != *first;
            }
            anyFace = true;
        }
    }
    if (anyFace && !anyExtent) return "the model has no extent: all the corners of its faces lie at one point";
    return {};
}

// The importer's own words, put plainly where they mean "nothing to paint", "a corner
// past the vertices" or "cut short"; a file without a reader is named once, by the caller.
// The importer quotes the file's words as it found them, however long.
std::string importerReason(const std::string &words) {
    const std::string why = plainReason(words);
    if (why.empty() || why.find("No suitable reader found") != std::string::npos)
        return "not a model file the importer can read";
    for (const char *empty : {"No meshes remaining", "contains no faces", "mNumMeshes is 0", "contains no vertices"})
        if (why.find(empty) != std::string::npos) return "the file holds no polygons (" + why + ")";
    if (why.find("mIndices[") != std::string::npos && why.find("is out of range") != std::string::npos)
        return "a face names a vertex the file does not have (" + why + ")";
    if (why.find("File is too small") != std::string::npos) return "the file is cut short (" + why + ")";
    if (why.find("Normal buffer size does not match position buffer size") != std::string::npos)
        return "the file is cut short or broken: a triangle lacks corners (" + why + ")";
    return why;
}

}  // namespace

LoadResult loadModel(const std::string &path) {
    LoadResult result;
    if (std::string why = checkReadable(path); !why.empty()) {
        result.error = why;
        return result;
    }

    if (std::string why = checkClaims(path); !why.empty()) {
        result.error = why;
        return result;
    }

    Assimp::Importer importer;
    // Points and lines carry nothing to paint; hierarchies are baked into one space.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const unsigned flags = aiProcess_JoinIdenticalVertices | aiProcess_PreTransformVertices |
                           aiProcess_SortByPType | aiProcess_FindInvalidData |
                           aiProcess_ValidateDataStructure;
    const aiScene *scene = nullptr;
    std::size_t shortFaces = 0;
    try {
        // Read as the file is, mended, then checked and cleaned by the importer's steps.
        scene = importer.ReadFile(path, 0);
        if (scene) {
            shortFaces = markShortFaces(const_cast<aiScene *>(scene));
            if (std::string why = checkCorners(scene); !why.empty()) {
                result.error = why;
                return result;
            }
            scene = importer.ApplyPostProcessing(flags);
        }
    } catch (const std::bad_alloc &) {
        result.error = "not enough memory to read the model";
        return result;
    } catch (const std::exception &e) {
        result.error = plainReason(e.what());
        return result;
    }
    if (!scene) {
        result.error = importerReason(importer.GetErrorString());
        return result;
    }

    SourceMesh &mesh = result.mesh;
    mesh.name = std::filesystem::path(path).stem().string();
    for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
        SourceMaterial material;
        aiString name;
        scene->mMaterials[m]->Get(AI_MATKEY_NAME, name);
        material.name = name.C_Str();
        aiColor3D c;
        if (meaningfulColour(scene->mMaterials[m], c)) {
            material.colour = {channel(c.r), channel(c.g), channel(c.b)};
            mesh.hasMaterialColours = true;
        }
        mesh.materials.push_back(material);
    }
    if (mesh.materials.empty()) mesh.materials.push_back({});
    // Plain greys and whites all alike carry no intent either.
    bool coloured = false;
    for (const SourceMaterial &m : mesh.materials)
        coloured |= m.colour.r != m.colour.g || m.colour.g != m.colour.b ||
                    m.colour.r != mesh.materials[0].colour.r;
    mesh.hasMaterialColours = mesh.hasMaterialColours && coloured;

    bool allNormals = true;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh *m = scene->mMeshes[i];
        if (!(m->mPrimitiveTypes & aiPrimitiveType_POLYGON) && !(m->mPrimitiveTypes & aiPrimitiveType_TRIANGLE))
            continue;
        if (!m->HasNormals()) allNormals = false;
    }
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh *m = scene->mMeshes[i];
        if (!(m->mPrimitiveTypes & (aiPrimitiveType_POLYGON | aiPrimitiveType_TRIANGLE))) continue;
        const auto base = static_cast<std::uint32_t>(mesh.positions.size());
        for (unsigned v = 0; v < m->mNumVertices; ++v) {
            const aiVector3D &p = m->mVertices[v];
            mesh.positions.push_back({p.x, p.y, p.z});
            if (allNormals) {
                const aiVector3D &n = m->mNormals[v];
                mesh.normals.push_back({n.x, n.y, n.z});
            }
        }
        const std::uint32_t material =
            m->mMaterialIndex < mesh.materials.size() ? m->mMaterialIndex : 0;
        const auto meshNumber = static_cast<std::uint32_t>(mesh.meshNames.size());
        mesh.meshNames.push_back(m->mName.length ? m->mName.C_Str() : "mesh " + std::to_string(i + 1));
        for (unsigned f = 0; f < m->mNumFaces; ++f) {
            const aiFace &face = m->mFaces[f];
            if (face.mNumIndices < 3) continue;
            SourceFace out;
            out.material = material;
            out.mesh = meshNumber;
            out.corners.reserve(face.mNumIndices);
            bool valid = true;
            for (unsigned k = 0; k < face.mNumIndices; ++k) {
                if (face.mIndices[k] >= m->mNumVertices) valid = false;
                out.corners.push_back(base + face.mIndices[k]);
            }
            if (valid) mesh.faces.push_back(std::move(out));
        }
    }
    if (mesh.faces.empty()) {
        result.error = "the file holds no polygons";
        return result;
    }
    mesh.shortFaces = shortFaces;
    mesh.tellFixUps = true;
    result.ok = true;
    return result;
}

}  // namespace voxira::host
