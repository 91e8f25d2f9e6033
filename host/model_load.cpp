// model_load.cpp: model files through assimp, flattened into one mesh of polygons.
#include "host/model_load.h"

#include "host/file_text.h"
#include "host/model_claims.h"
#include "host/palette.h"
#include "host/ply_reader.h"
#include "host/texture.h"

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
#include <optional>
#include <system_error>
#include <vector>

namespace voxira::host {

namespace {

// glTF holds its colours as light, not as the values a display shows.
bool holdsLinearColours(const aiScene *scene) {
    aiString format;
    return scene->mMetaData && scene->mMetaData->Get("SourceAsset_Format", format) &&
           std::strstr(format.C_Str(), "glTF") != nullptr;
}

// The up axis as the file says it: FBX and its kin in the scene's metadata; the formats
// of programs whose world is z-up say it by being theirs (the importers for 3DS, DXF
// and Collada turn such files up themselves).
UpAxis fileUpAxis(const aiScene *scene) {
    std::int32_t axis = 1, sign = 1;
    if (scene->mMetaData && scene->mMetaData->Get("UpAxis", axis)) {
        scene->mMetaData->Get("UpAxisSign", sign);
        if (axis == 0) return sign < 0 ? UpAxis::MinusX : UpAxis::PlusX;
        if (axis == 2) return sign < 0 ? UpAxis::MinusZ : UpAxis::PlusZ;
        return sign < 0 ? UpAxis::MinusY : UpAxis::PlusY;
    }
    aiString format;
    if (scene->mMetaData && scene->mMetaData->Get("SourceAsset_Format", format))
        for (const char *zUp : {"TrueSpace", "Valve SMD", "Blender"})
            if (std::strstr(format.C_Str(), zUp)) return UpAxis::PlusZ;
    return UpAxis::PlusY;
}

// A texture a material names outside the file is looked for beside the model only: a
// name that leads elsewhere (absolute, up the tree, through a link) is taken by its
// last part, in the model's folder.
std::optional<std::filesystem::path> textureFile(const std::filesystem::path &folder, std::string name) {
    namespace fs = std::filesystem;
    std::replace(name.begin(), name.end(), '\\', '/');
    std::error_code ec;
    const fs::path home = fs::weakly_canonical(folder, ec);
    auto inside = [&](const fs::path &p) {
        const fs::path real = fs::weakly_canonical(p, ec);
        if (ec) return false;
        const auto [end, rest] = std::mismatch(home.begin(), home.end(), real.begin(), real.end());
        return end == home.end() && fs::is_regular_file(real, ec);
    };
    const fs::path named(name);
    for (const fs::path &p : {folder / named.relative_path(), folder / named.filename()})
        if (!named.empty() && inside(p)) return p;
    return std::nullopt;
}

constexpr std::uintmax_t kLargestTextureFile = 64u << 20;

std::optional<Texture> readTextureFile(const std::filesystem::path &path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size == 0 || size > kLargestTextureFile) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(size))) return std::nullopt;
    return decodeTexture(bytes.data(), bytes.size());
}

// The material's colour texture, embedded in the file or beside it, decoded; none when
// it names none or it cannot be read (the material's colour holds then).
std::optional<Texture> materialTexture(const aiScene *scene, const aiMaterial *material,
                                       const std::filesystem::path &folder) {
    for (aiTextureType type : {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE}) {
        aiString name;
        if (material->GetTexture(type, 0, &name) != AI_SUCCESS || name.length == 0) continue;
        if (const aiTexture *t = scene->GetEmbeddedTexture(name.C_Str())) {
            if (!t->pcData) return std::nullopt;
            if (t->mHeight == 0)  // compressed: the image file's own bytes
                return decodeTexture(reinterpret_cast<const std::uint8_t *>(t->pcData), t->mWidth);
            if (t->mWidth > static_cast<unsigned>(kLargestTextureSide) ||
                t->mHeight > static_cast<unsigned>(kLargestTextureSide))
                return std::nullopt;
            std::vector<std::uint8_t> rgba(static_cast<std::size_t>(t->mWidth) * t->mHeight * 4);
            for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
                const aiTexel &x = t->pcData[i];
                rgba[i * 4] = x.r, rgba[i * 4 + 1] = x.g, rgba[i * 4 + 2] = x.b, rgba[i * 4 + 3] = x.a;
            }
            return reducedTexture(static_cast<int>(t->mWidth), static_cast<int>(t->mHeight), rgba.data());
        }
        if (const auto file = textureFile(folder, name.C_Str())) return readTextureFile(*file);
        return std::nullopt;
    }
    return std::nullopt;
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

image::Rgb meanCornerColour(const std::vector<Vec3> &colours, std::span<const std::uint32_t> corners, bool linear) {
    Vec3 sum;
    for (std::uint32_t c : corners) sum = sum + colours[c];
    const Vec3 mean = sum * (1.0 / static_cast<double>(corners.size()));
    return {fileChannel(static_cast<float>(mean.x), linear), fileChannel(static_cast<float>(mean.y), linear),
            fileChannel(static_cast<float>(mean.z), linear)};
}

LoadResult loadModel(const std::string &path) {
    LoadResult result;
    if (std::string why = checkReadable(path); !why.empty()) {
        result.error = why;
        return result;
    }
    if (readCommonPly(path, result.mesh)) {
        result.ok = true;
        return result;
    }
    return loadModelByImporter(path);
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

    Assimp::Importer importer;
    // Points and lines carry nothing to paint; hierarchies are baked into one space.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // Objects stay apart, each its own mesh, even where they share a material: a
    // model too large for an ordering is then simplified object by object.
    importer.SetPropertyBool(AI_CONFIG_PP_PTV_KEEP_HIERARCHY, true);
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
    mesh.upAxis = fileUpAxis(scene);
    const bool linear = holdsLinearColours(scene);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::vector<std::optional<Texture>> textures;
    std::vector<image::Rgb> named;  // the colours the materials name
    for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
        SourceMaterial material;
        aiString name;
        scene->mMaterials[m]->Get(AI_MATKEY_NAME, name);
        material.name = name.C_Str();
        aiColor3D c;
        if (meaningfulColour(scene->mMaterials[m], c)) {
            material.colour = {fileChannel(c.r, linear), fileChannel(c.g, linear), fileChannel(c.b, linear)};
            named.push_back(material.colour);
        }
        mesh.materials.push_back(material);
        textures.push_back(materialTexture(scene, scene->mMaterials[m], folder.empty() ? "." : folder));
    }
    if (mesh.materials.empty()) mesh.materials.push_back({});
    mesh.hasMaterialColours = namesColours(named);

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
        // Colours and texture coordinates, one per position once any mesh has them.
        if (m->HasVertexColors(0)) mesh.colours.resize(base, Vec3{1, 1, 1});
        if (m->HasTextureCoords(0)) mesh.texcoords.resize(base);
        for (unsigned v = 0; v < m->mNumVertices; ++v) {
            const aiVector3D &p = m->mVertices[v];
            mesh.positions.push_back({p.x, p.y, p.z});
            if (allNormals) {
                const aiVector3D &n = m->mNormals[v];
                mesh.normals.push_back({n.x, n.y, n.z});
            }
            if (m->HasVertexColors(0)) {
                const aiColor4D &c = m->mColors[0][v];
                mesh.colours.push_back({c.r, c.g, c.b});
            }
            if (m->HasTextureCoords(0)) mesh.texcoords.push_back({m->mTextureCoords[0][v].x, m->mTextureCoords[0][v].y});
        }
        if (!mesh.colours.empty()) mesh.colours.resize(mesh.positions.size(), Vec3{1, 1, 1});
        if (!mesh.texcoords.empty()) mesh.texcoords.resize(mesh.positions.size());
        const std::uint32_t material =
            m->mMaterialIndex < mesh.materials.size() ? m->mMaterialIndex : 0;
        const Texture *texture =
            m->HasTextureCoords(0) && material < textures.size() && textures[material] ? &*textures[material] : nullptr;
        const auto meshNumber = static_cast<std::uint32_t>(mesh.meshNames.size());
        mesh.meshNames.push_back(m->mName.length ? m->mName.C_Str() : "mesh " + std::to_string(i + 1));
        std::vector<Vec2> uv;
        std::vector<std::uint32_t> corners;
        for (unsigned f = 0; f < m->mNumFaces; ++f) {
            const aiFace &face = m->mFaces[f];
            if (face.mNumIndices < 3) continue;
            corners.clear();
            bool valid = true;
            for (unsigned k = 0; k < face.mNumIndices; ++k) {
                if (face.mIndices[k] >= m->mNumVertices) valid = false;
                corners.push_back(base + face.mIndices[k]);
            }
            if (!valid) continue;
            SourceFace &out = mesh.addFace(corners, material);
            out.mesh = meshNumber;
            // A face's own colour: the texture's mean over it, else its corners' colours.
            if (texture) {
                uv.clear();
                for (std::uint32_t c : corners) uv.push_back(mesh.texcoords[c]);
                out.colour = averageOver(*texture, uv);
                out.hasColour = true;
            } else if (m->HasVertexColors(0)) {
                out.colour = meanCornerColour(mesh.colours, corners, linear);
                out.hasColour = true;
            }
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
