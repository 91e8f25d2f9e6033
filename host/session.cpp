// session.cpp: a model fitted to the ordering's limits (host/fitting.h) and its renderer set up.
#include "host/session.h"

#include "host/camera.h"
#include "host/file_text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace voxira::host {

namespace {

std::string counted(std::size_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What was done to the file's faces to make polygons the libraries take, in one line;
// empty when they were taken as they were.
std::string faceFixUps(const PrepareReport &r) {
    std::string line;
    auto add = [&line](const std::string &part) { line += (line.empty() ? "" : ", ") + part; };
    if (r.repairedFaces)
        add(counted(r.repairedFaces, "face", "faces") + " listing a corner more than once cut there, repeats left out");
    if (r.repeatedFaces)
        add(counted(r.repeatedFaces, "face", "faces") + " repeating an earlier one left out");
    if (r.splitFaces) add(counted(r.splitFaces, "face", "faces") + " of over 7 vertices cut into convex parts");
    if (r.triangulatedFaces)
        add(counted(r.triangulatedFaces, "concave or bent face", "concave or bent faces") + " cut into triangles");
    if (r.droppedFaces)
        add(counted(r.droppedFaces, "face", "faces") + " without area (under 3 corners, or all in one line) left out");
    return line.empty() ? line : "fixed up the faces: " + line;
}

// Which meshes simplification cut and by how much, the largest cuts first, in a few
// words: ": gear 5000 to 1200 triangles, ... 3 meshes kept whole".
std::string meshesCut(const SourceMesh &mesh, const PrepareReport &r) {
    if (r.simplifiedMeshes.empty()) return {};
    std::vector<PrepareReport::MeshCut> cuts = r.simplifiedMeshes;
    std::stable_sort(cuts.begin(), cuts.end(), [](const auto &a, const auto &b) { return a.from - a.to > b.from - b.to; });
    constexpr std::size_t kNamed = 3;
    std::string line = ": ";
    for (std::size_t k = 0; k < std::min(kNamed, cuts.size()); ++k) {
        const auto &c = cuts[k];
        const std::string name = c.mesh < mesh.meshNames.size() ? mesh.meshNames[c.mesh] : "mesh " + std::to_string(c.mesh + 1);
        line += (k ? ", " : "") + quoteFileText(name) + " " + std::to_string(c.from) + " to " + std::to_string(c.to);
    }
    if (cuts.size() > kNamed) line += " and " + counted(cuts.size() - kNamed, "more mesh", "more meshes");
    line += " (triangles)";
    if (r.meshesKeptWhole) line += "; " + counted(r.meshesKeptWhole, "mesh", "meshes") + " kept whole";
    return line;
}

}  // namespace

SourceMesh standUp(const SourceMesh &mesh, UpAxis up) {
    SourceMesh upright = mesh;
    for (Vec3 &p : upright.positions) p = uprighted(p, up);
    for (Vec3 &n : upright.normals) n = uprighted(n, up);
    upright.upAxis = UpAxis::PlusY;
    return upright;
}

Session openSession(const SourceMesh &file, const ViewOptions &view) {
    Session session;
    // The frames turn a model whose up axis is +y: a model that says otherwise is stood
    // up first (exactly: only its axes trade places).
    const UpAxis up = view.up.value_or(file.upAxis);
    const SourceMesh stood = up == UpAxis::PlusY ? SourceMesh{} : standUp(file, up);
    const SourceMesh &mesh = up == UpAxis::PlusY ? file : stood;
    PrepareOptions options = prepareOptionsFor(view);
    bool treeOverflowed = false;
    for (int attempt = 0; attempt < kTreeAttempts; ++attempt) {
        PrepareResult prepared = prepare(mesh, options);
        if (!prepared.ok) {
            session.error = prepared.error;
            return session;
        }
        const PrepareReport r = prepared.model.report;  // the model moves into the renderer
        const std::size_t polygons = prepared.model.polygons.size();
        auto renderer = std::make_unique<Renderer>(std::move(prepared.model), view);
        std::string error = renderer->setUp();
        if (error.empty()) {
            if (std::string fixUps = faceFixUps(r); mesh.tellFixUps && !fixUps.empty())
                session.notes.push_back(fixUps);
            if (r.simplified)
                session.notes.push_back("simplified from " + std::to_string(r.simplifiedFrom) + " to " +
                                        std::to_string(polygons) + " polygons to fit the " +
                                        orderName(view.order) + " ordering" +
                                        (treeOverflowed ? " (its tree holds " + std::to_string(kNodeTable) +
                                                              " polygons, cut parts included)"
                                                        : "") +
                                        meshesCut(mesh, r));
            session.renderer = std::move(renderer);
            return session;
        }
        const bool tree = buildsTree(view.order);
        if (!tree || polygons < kSmallestTreeRetry) {
            session.error = error;
            return session;
        }
        // Too many cuts: fewer polygons make fewer cuts.
        options.maxPolygons = fewerPolygonsForTree(polygons);
        treeOverflowed = true;
    }
    session.error = "the BSP tree does not fit even a simplified model";
    return session;
}

}  // namespace voxira::host
