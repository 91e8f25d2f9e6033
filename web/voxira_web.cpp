// voxira_web.cpp: the page's way into the host's frame: a mesh handed over as plain
// arrays (or the built-in scene), prepared and rendered exactly as `voxira render`
// does, and the window surface handed back as RGBA rows for a canvas.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/audit.h"
#include "host/default_scene.h"
#include "host/frame.h"
#include "host/palette.h"
#include "host/session.h"
#include "host/texture.h"
#include "web/simplifier.h"

using namespace voxira::host;

// Why a model the page cannot simplify as the native program does is refused.
constexpr const char *kCannotSimplify =
    "the page cannot simplify this model as voxira render does (its simplifier did not load)";

namespace {

// What the page shows: its mesh, the session over it and the last frame.
struct Page {
    SourceMesh mesh = defaultScene();
    std::unique_ptr<Renderer> renderer;
    ViewOptions session;  // the options the renderer was opened with
    Frame frame;
    std::vector<std::uint8_t> rgba;
    std::string notes, message, table;
    // The colour textures of the next mesh's materials, as voxira_web_add_texture gave them.
    std::vector<std::optional<Texture>> textures;
};

Page &page() {
    static Page p;
    return p;
}

bool parseVec3(const std::string &text, Vec3 &out) {
    std::istringstream in(text);
    char c1 = 0, c2 = 0;
    Vec3 v;
    if (!(in >> v.x >> c1 >> v.y >> c2 >> v.z) || c1 != ',' || c2 != ',') return false;
    out = v;
    return true;
}

bool parseFlag(const std::string &text, bool &out) {
    if (text == "1" || text == "on" || text == "true") return out = true, true;
    if (text == "0" || text == "off" || text == "false") return out = false, true;
    return false;
}

// The page's view as words key=value apart by spaces; what is not named keeps the
// native program's default. Empty on success, else the word that could not be read.
std::string parseView(const std::string &text, ViewOptions &view) {
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const auto eq = word.find('=');
        if (eq == std::string::npos) return word;
        const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        bool ok = true;
        if (key == "size") {
            ok = std::sscanf(value.c_str(), "%dx%d", &view.width, &view.height) == 2;
        } else if (key == "shading") {
            ok = false;
            for (Shading s : kEveryShading)
                if (value == shadingName(s)) view.shading = s, ok = true;
        } else if (key == "order") {
            ok = false;
            for (Order o : kEveryOrder)
                if (value == orderName(o)) view.order = o, ok = true;
        } else if (key == "outline") {
            ok = parseFlag(value, view.outline);
        } else if (key == "grid") {
            ok = parseFlag(value, view.grid);
        } else if (key == "perspective") {
            ok = parseFlag(value, view.perspective);
        } else if (key == "background") {
            ok = value == "black" || value == "white";
            view.blackBackground = value == "black";
        } else if (key == "angles") {
            ok = parseVec3(value, view.anglesDegrees);
        } else if (key == "zoom") {
            char *end = nullptr;
            view.zoom = std::strtod(value.c_str(), &end);
            ok = end && *end == 0 && !value.empty();
        } else if (key == "light") {
            ok = parseVec3(value, view.light);
        } else {
            ok = false;
        }
        if (!ok) return word;
    }
    return {};
}

// What a renderer fixes for its session: a change of any reopens it.
bool sameSession(const ViewOptions &a, const ViewOptions &b) {
    return a.width == b.width && a.height == b.height && a.order == b.order && a.perspective == b.perspective &&
           a.zoom == b.zoom;
}

void keepRgba(Page &p) {
    const Frame &f = p.frame;
    p.rgba.resize(static_cast<std::size_t>(f.width) * f.height * 4);
    for (std::size_t i = 0; i < f.pixels.size(); ++i) {
        const voxira::image::Rgb c = f.palette[f.pixels[i]];
        p.rgba[4 * i] = c.r, p.rgba[4 * i + 1] = c.g, p.rgba[4 * i + 2] = c.b, p.rgba[4 * i + 3] = 255;
    }
}

std::string joined(const std::vector<std::string> &lines) {
    std::string all;
    for (const std::string &line : lines) all += line + "\n";
    return all;
}

}  // namespace

extern "C" {

// The model the page read, as plain arrays: `positionCount` positions of three doubles,
// normals likewise or null, `faceCount` faces of faceSizes[f] corners listed one face
// after another in `corners`, each face's material and mesh (object) number and, where
// faceHasColour[f] is 1, a colour of its own (three channels, 0..1, as the file holds
// them); `materialCount` material colours likewise, materialNamed[m] 0 for a material
// whose colour means nothing (the importer's stand-in, or none given), and `meshCount`
// meshes. `linearColours` is 1 for a file that holds its colours as light, `upAxis` the
// file's up axis (UpAxis). The colours are shown as the native reader shows them.
// `texcoords` is null or holds two doubles a position, and faceTextured[f] is 1 for a
// face of a mesh with texture coordinates: such a face of a material with a texture
// (voxira_web_add_texture) takes the texture's mean over it as its colour.
// Returns 0, or -1 when a number names nothing.
EMSCRIPTEN_KEEPALIVE int voxira_web_set_mesh(const char *name, const double *positions, int32_t positionCount,
                                             const double *normals, const uint32_t *faceSizes,
                                             const uint32_t *faceMaterials, const uint32_t *faceMeshes,
                                             const uint8_t *faceHasColour, const float *faceColours,
                                             int32_t faceCount, const uint32_t *corners, const float *materialColours,
                                             const uint8_t *materialNamed, int32_t materialCount, int32_t meshCount,
                                             int32_t linearColours, int32_t upAxis, const double *texcoords,
                                             const uint8_t *faceTextured) {
    if (upAxis < 0 || upAxis > static_cast<int32_t>(UpAxis::MinusZ)) return -1;
    const bool linear = linearColours != 0;
    auto shown = [linear](const float *c) -> voxira::image::Rgb {
        return {fileChannel(c[0], linear), fileChannel(c[1], linear), fileChannel(c[2], linear)};
    };
    Page &p = page();
    // The textures given for this mesh, and for no later one.
    const std::vector<std::optional<Texture>> textures = std::exchange(p.textures, {});
    SourceMesh mesh;
    mesh.name = name;
    mesh.upAxis = static_cast<UpAxis>(upAxis);
    for (int32_t i = 0; i < positionCount; ++i) {
        mesh.positions.push_back({positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]});
        if (normals) mesh.normals.push_back({normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]});
    }
    std::vector<voxira::image::Rgb> named;
    for (int32_t m = 0; m < materialCount; ++m) {
        SourceMaterial material;
        if (materialNamed[m]) {
            material.colour = shown(materialColours + 3 * m);
            named.push_back(material.colour);
        }
        mesh.materials.push_back(material);
    }
    if (mesh.materials.empty()) mesh.materials.push_back({});
    mesh.hasMaterialColours = namesColours(named);
    for (int32_t m = 0; m < meshCount; ++m) mesh.meshNames.push_back("mesh " + std::to_string(m + 1));
    std::size_t next = 0;
    for (int32_t f = 0; f < faceCount; ++f) {
        SourceFace face;
        face.material = faceMaterials[f];
        face.mesh = faceMeshes[f];
        if (face.material >= mesh.materials.size() || face.mesh >= mesh.meshNames.size()) return -1;
        face.firstCorner = static_cast<uint32_t>(mesh.corners.size());
        face.cornerCount = faceSizes[f];
        for (uint32_t k = 0; k < faceSizes[f]; ++k) {
            if (corners[next] >= mesh.positions.size()) return -1;
            mesh.corners.push_back(corners[next++]);
        }
        const std::optional<Texture> *texture =
            texcoords && faceTextured[f] && face.material < textures.size() && textures[face.material]
                ? &textures[face.material]
                : nullptr;
        if (texture) {
            std::vector<Vec2> uv;
            for (std::uint32_t c : mesh.cornersOf(face)) uv.push_back({texcoords[2 * c], texcoords[2 * c + 1]});
            face.colour = averageOver(**texture, uv);
            face.hasColour = true;
        } else if (faceHasColour[f]) {
            face.hasColour = true;
            face.colour = shown(faceColours + 3 * f);
        }
        if (face.cornerCount >= 3)
            mesh.faces.push_back(face);
        else
            mesh.corners.resize(face.firstCorner);  // too short to paint: its corners go too
    }
    mesh.tellFixUps = true;
    p.mesh = std::move(mesh);
    p.renderer.reset();
    return 0;
}

// The colour texture of material `material` of the next mesh: `size` bytes of an image
// file (PNG, JPEG, BMP, TGA, GIF) or, where `width` and `height` are not 0, texels of
// 8-bit RGBA from the top row. Returns 0, or -1 when the image cannot be read (the
// material's colour holds then, as in the native reader).
EMSCRIPTEN_KEEPALIVE int voxira_web_add_texture(int32_t material, const uint8_t *bytes, int32_t size, int32_t width,
                                                int32_t height) {
    Page &p = page();
    if (material < 0 || size < 0 || !bytes) return -1;
    std::optional<Texture> texture;
    if (width == 0 && height == 0) {
        texture = decodeTexture(bytes, static_cast<std::size_t>(size));
    } else if (width > 0 && height > 0 && width <= kLargestTextureSide && height <= kLargestTextureSide &&
               static_cast<int64_t>(width) * height * 4 == size) {
        texture = reducedTexture(width, height, bytes);
    }
    if (p.textures.size() <= static_cast<std::size_t>(material)) p.textures.resize(static_cast<std::size_t>(material) + 1);
    p.textures[static_cast<std::size_t>(material)] = std::move(texture);
    return p.textures[static_cast<std::size_t>(material)] ? 0 : -1;
}

EMSCRIPTEN_KEEPALIVE void voxira_web_use_default_scene() {
    Page &p = page();
    p.mesh = defaultScene();
    p.renderer.reset();
}

// Renders the view named by `options` (see parseView). Returns "" on success, else one
// line that says why there is no frame. The session is reopened only when the mesh or
// what a session fixes changed, as a window of the native program keeps its own.
EMSCRIPTEN_KEEPALIVE const char *voxira_web_render(const char *options) {
    Page &p = page();
    ViewOptions view;
    if (std::string bad = parseView(options, view); !bad.empty()) return (p.message = "cannot read " + bad).c_str();
    if (std::string why = checkViewOptions(view); !why.empty()) return (p.message = why).c_str();
    if (!p.renderer || !sameSession(p.session, view)) {
        p.renderer.reset();
        voxira::web::resetSimplifierFailed();
        Session s = openSession(p.mesh, view);
        // A model simplified otherwise than the native program simplifies it would show
        // another frame, even where it fits.
        if (voxira::web::simplifierFailed()) {
            p.message = "the model has more polygons than the " + std::string(orderName(view.order)) +
                        " ordering takes, and " + kCannotSimplify;
            return p.message.c_str();
        }
        if (!s.renderer) return (p.message = s.error).c_str();
        p.renderer = std::move(s.renderer);
        p.session = view;
        p.notes = joined(s.notes);
        p.frame = Frame{};
    }
    p.renderer->render(view, p.frame);
    keepRgba(p);
    return "";
}

// The native program's default view, in the words parseView reads.
EMSCRIPTEN_KEEPALIVE const char *voxira_web_defaults() {
    static std::string words;
    const ViewOptions v;
    char text[512];
    std::snprintf(text, sizeof text,
                  "size=%dx%d shading=%s order=%s outline=%d grid=%d perspective=%d background=%s "
                  "angles=%.17g,%.17g,%.17g zoom=%.17g light=%.17g,%.17g,%.17g",
                  v.width, v.height, shadingName(v.shading), orderName(v.order), v.outline ? 1 : 0, v.grid ? 1 : 0,
                  v.perspective ? 1 : 0, v.blackBackground ? "black" : "white", v.anglesDegrees.x, v.anglesDegrees.y,
                  v.anglesDegrees.z, v.zoom, v.light.x, v.light.y, v.light.z);
    words = text;
    return words.c_str();
}

EMSCRIPTEN_KEEPALIVE const uint8_t *voxira_web_rgba() { return page().rgba.data(); }
EMSCRIPTEN_KEEPALIVE int voxira_web_width() { return page().frame.width; }
EMSCRIPTEN_KEEPALIVE int voxira_web_height() { return page().frame.height; }
EMSCRIPTEN_KEEPALIVE int voxira_web_polygons() {
    return page().renderer ? static_cast<int>(page().renderer->model().polygons.size()) : 0;
}
// What preparing the model did to it, one line each.
EMSCRIPTEN_KEEPALIVE const char *voxira_web_notes() { return page().notes.c_str(); }

// The audit table of the current model, as `voxira audit` prints it, for the view's size,
// projection, zoom and light.
EMSCRIPTEN_KEEPALIVE const char *voxira_web_audit(const char *options) {
    Page &p = page();
    AuditOptions audit;
    if (std::string bad = parseView(options, audit.view); !bad.empty())
        return (p.table = "cannot read " + bad).c_str();
    voxira::web::resetSimplifierFailed();
    const AuditResult result = runAudit(p.mesh, audit);
    p.table = voxira::web::simplifierFailed() ? kCannotSimplify
              : result.error.empty()          ? auditTable(result)
                                              : result.error;
    return p.table.c_str();
}

}  // extern "C"
