// reports.cpp: the info and audit reports in their two forms.
#include "host/reports.h"

#include "host/camera.h"
#include "host/fitting.h"
#include "host/frame.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <set>

namespace voxira::host {

namespace {

// Keys in the order the shape above gives them.
using json = nlohmann::ordered_json;

// Gathers what is known of a model into one record and writes that record, or the results of an
// audit, as text or JSON. describeModel() prepares the mesh once and measures each ordering
// against that same prepared model, building a trial tree where the ordering needs one. infoText()
// and infoJson() then only format the finished record, so the two forms cannot disagree on a
// figure. Absent values travel as empty optionals or empty strings and turn into JSON null on the
// way out.
json triple(Vec3 v) { return json::array({v.x, v.y, v.z}); }

json pairsOf(const std::vector<Interpenetration> &pairs) {
    json out = json::array();
    for (const Interpenetration &p : pairs) out.push_back(json::array({p.meshA, p.meshB}));
    return out;
}

// Both branches are wrapped in json because the conditional needs one common type; an empty
// optional becomes null instead of a missing key.
template <typename T>
json orNull(const std::optional<T> &v) {
    return v ? json(*v) : json(nullptr);
}

std::string bounds(Vec3 lo, Vec3 hi) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "x %.4g..%.4g, y %.4g..%.4g, z %.4g..%.4g", lo.x, hi.x, lo.y, hi.y, lo.z, hi.z);
    return buf;
}

// Starts from a default view with only the ordering changed, so the limits are those of the
// ordering and not of a user's other settings. The counts are tested first, and a trial tree is
// built only when they fit. Afterwards either treeProblem or the tree figures are filled, never
// both; an ordering without a tree, or a model over the limits, leaves both empty.
OrderLimit limitFor(const PreparedModel &model, Order order) {
    ViewOptions view;
    view.order = order;
    const PrepareOptions o = prepareOptionsFor(view);
    OrderLimit limit;
    limit.order = orderName(order);
    limit.maxPolygons = o.maxPolygons;
    limit.maxVertices = o.maxVertices;
    limit.fits = model.polygons.size() <= static_cast<std::size_t>(o.maxPolygons) &&
                 model.vertices.size() <= static_cast<std::size_t>(o.maxVertices);
    if (limit.fits && buildsTree(order)) {
        // The renderer lives only for this block, so its figures are copied into the record.
        // setUp() has to run before they are read, and an empty string from it means success.
        Renderer renderer(model, view);
        limit.treeProblem = renderer.setUp();
        if (limit.treeProblem.empty()) {
            limit.treePolygons = renderer.treePolygons();
            limit.cuts = renderer.cutsMade();
            limit.splitterTrials = renderer.splitterChoice().trials;
            limit.splitterChosen = renderer.splitterChoice().chosen;
        }
    }
    return limit;
}

// The distinct colours the file gives its faces (their own or their material's); 0
// when it gives none and the default set paints it.
std::size_t fileColours(const SourceMesh &mesh) {
    // One coloured face or a coloured material is enough to count the file as having colours.
    // After that the faces without a colour of their own are counted too, by their material's.
    const bool own = mesh.hasMaterialColours ||
                     std::any_of(mesh.faces.begin(), mesh.faces.end(), [](const SourceFace &f) { return f.hasColour; });
    if (!own) return 0;
    std::set<std::uint32_t> seen;
    for (const SourceFace &f : mesh.faces) {
        // A material number past the end is clamped to the last material: with 3 materials, number
        // 7 reads entry 2.
        const image::Rgb c =
            f.hasColour ? f.colour : mesh.materials[std::min<std::size_t>(f.material, mesh.materials.size() - 1)].colour;
        // Packs the channels into one number so that equal colours from different faces or
        // materials count once: 255, 128, 0 becomes 0xff8000.
        seen.insert(static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b);
    }
    return seen.size();
}

std::string hex(image::Rgb c) {
    // Exactly room for the hash sign, six digits and the terminating null.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

// How many bands, whence, and each as #rrggbb.
std::string bandsLine(const ModelInfo &info) {
    // Words the line by comparing two counts: 12 file colours in 8 bands reads "8 bands chosen by
    // area from the file's 12 colours", while 5 colours in 5 bands reads "5 bands for the file's
    // colours".
    const std::size_t n = info.bands.size();
    std::string line = std::to_string(n) + (n == 1 ? " band" : " bands");
    if (info.fileColours == 0)
        line += " of the default set (the file names no colours)";
    else if (info.fileColours > n)
        line += " chosen by area from the file's " + std::to_string(info.fileColours) + " colours";
    else
        line += " for the file's colours";
    // The colon comes with the first colour, so a line without bands ends with no dangling colon.
    for (std::size_t b = 0; b < n; ++b) line += (b ? " " : ": ") + hex(info.bands[b]);
    return line;
}

// Null when no splitter order was tried; this test also keeps the lookup of the chosen trial below
// from indexing an empty list.
json splittersOf(const OrderLimit &l) {
    if (l.splitterTrials.empty()) return nullptr;
    json trials = json::array();
    // A negative cut count marks an order whose tree did not fit; it is written as null so that a
    // reader cannot take it for a number of cuts.
    for (const SplitterTrial &t : l.splitterTrials)
        trials.push_back({{"order", t.order}, {"cuts", t.cuts < 0 ? json(nullptr) : json(t.cuts)}, {"seconds", t.seconds}});
    // splitterChosen is an index into the trials; the JSON gives the order's name instead, so
    // readers need not rely on positions.
    return {{"chosen", l.splitterTrials[l.splitterChosen].order}, {"trials", trials}};
}

// Cuts its result at 511 characters without notice, which is why text of unknown length, such as
// the subject or a tree problem, is joined with + instead. The values pass straight to snprintf,
// so each must match its conversion: %zu for std::size_t, %s for a C string and not a std::string.
std::string printed(const char *format, auto... values) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, values...);
    return buf;
}

}  // namespace

std::optional<ModelInfo> describeModel(const std::string &subject, const SourceMesh &mesh, std::string &error) {
    // Default options, not those of any one ordering, so that all the orderings are measured
    // against the same polygons.
    PrepareResult p = prepare(mesh, PrepareOptions{});
    if (!p.ok) {
        // The only path that writes to error; on success the caller's string is left as it was.
        error = p.error;
        return std::nullopt;
    }
    ModelInfo info;
    info.subject = subject;
    info.materials = mesh.materials.size();
    info.meshes = mesh.meshNames.size();
    info.meshNames = mesh.meshNames;
    for (const SourceMaterial &m : mesh.materials) info.materialNames.push_back(m.name);
    info.shortFaces = mesh.shortFaces;
    info.report = p.model.report;
    info.polygons = p.model.polygons.size();
    info.vertices = p.model.vertices.size();
    info.radius = p.model.radius;
    // The reports list the orderings in the sequence of kEveryOrder. This is also where the trial
    // trees are built, one for each tree ordering the model fits.
    for (Order order : kEveryOrder) info.limits.push_back(limitFor(p.model, order));
    info.upAxis = upAxisName(mesh.upAxis);
    info.bands = p.model.bandColours;
    info.fileColours = fileColours(mesh);
    // Must come before the note, which is worded from this list.
    info.interpenetrating = interpenetratingObjects(p.model);
    info.objectsNote = interpenetrationNote(mesh, info.interpenetrating);
    return info;
}

std::string infoText(const ModelInfo &info) {
    const PrepareReport &r = info.report;
    std::string out;
    out += "model:     " + info.subject + "\n";
    out += printed("file:      %zu vertices, %zu faces, %zu materials\n", r.sourcePositions, r.sourceFaces,
                   info.materials);
    out += "bounds:    " + bounds(r.sourceMin, r.sourceMax) + "\n";
    out += "up axis:   " + info.upAxis + "\n";
    out += "colours:   " + bandsLine(info) + "\n";
    out += printed("prepared:  %zu polygons, %zu vertices, radius %d model units (%.4g per file unit)\n",
                   info.polygons, info.vertices, info.radius, r.scale);
    out += printed("faces:     %zu kept, %zu convex ones over 7 vertices split, %zu concave or bent ones "
                   "triangulated, %zu without area dropped, %zu turned to face outward, %zu of open surfaces "
                   "given a back side\n",
                   r.convexFaces, r.splitFaces, r.triangulatedFaces, r.droppedFaces, r.reorientedFaces, r.backSides);
    // Indented to line up under the values above, as a continuation of the faces line.
    if (r.simplified) out += printed("           simplified from %zu polygons\n", r.simplifiedFrom);
    out += "limits:\n";
    for (const OrderLimit &l : info.limits) {
        out += printed("  %-10s up to %d polygons and %d vertices: %s", l.order.c_str(), l.maxPolygons, l.maxVertices,
                       l.fits ? "fits" : "would be simplified");
        // limitFor() sets treePolygons and cuts together, so testing one covers both. When neither
        // a tree nor a problem is recorded, nothing is added after the verdict on the counts.
        if (l.treePolygons)
            out += printed(", tree of %d polygons after %d cuts", *l.treePolygons, *l.cuts);
        else if (!l.treeProblem.empty())
            out += ", but " + l.treeProblem + " (would be simplified)";
        if (!l.splitterTrials.empty()) {
            out += printed(" (splitters %s; tried", l.splitterTrials[l.splitterChosen].order);
            for (const SplitterTrial &t : l.splitterTrials)
                out += t.cuts < 0 ? printed(" %s: no fit in %.2f s;", t.order, t.seconds)
                                  : printed(" %s: %d cuts in %.2f s;", t.order, t.cuts, t.seconds);
            // Each trial ends in a semicolon, and the last one is turned into the closing bracket:
            // "; tried a: 12 cuts in 0.03 s; b: no fit in 0.10 s;" ends as "0.10 s)".
            out.back() = ')';
        }
        out += "\n";
    }
    if (!info.objectsNote.empty()) out += "objects:   " + info.objectsNote + "\n";
    return out;
}

std::string infoJson(const ModelInfo &info) {
    const PrepareReport &r = info.report;
    json bandHexes = json::array();
    for (const image::Rgb &c : info.bands) bandHexes.push_back(hex(c));
    json limits = json::array();
    for (const OrderLimit &l : info.limits)
        limits.push_back({{"order", l.order},
                          {"maxPolygons", l.maxPolygons},
                          {"maxVertices", l.maxVertices},
                          {"fits", l.fits},
                          {"treePolygons", orNull(l.treePolygons)},
                          {"cuts", orNull(l.cuts)},
                          {"treeProblem", l.treeProblem.empty() ? json(nullptr) : json(l.treeProblem)},
                          {"splitters", splittersOf(l)}});
    // A braced list of pairs that each start with a string becomes a JSON object, and the ordered
    // type keeps the keys in the sequence written here.
    const json j = {
        {"model", info.subject},
        {"file",
         {{"vertices", r.sourcePositions}, {"faces", r.sourceFaces}, {"materials", info.materials},
          {"meshes", info.meshes}}},
        {"bounds", {{"min", triple(r.sourceMin)}, {"max", triple(r.sourceMax)}}},
        {"meshNames", info.meshNames},
        {"materialNames", info.materialNames},
        {"prepared",
         {{"polygons", info.polygons}, {"vertices", info.vertices}, {"radius", info.radius}, {"scale", r.scale}}},
        {"fixUps",
         {{"kept", r.convexFaces},
          {"split", r.splitFaces},
          {"triangulated", r.triangulatedFaces},
          {"dropped", r.droppedFaces},
          {"reoriented", r.reorientedFaces},
          {"backSides", r.backSides},
          {"shortFaces", info.shortFaces},
          {"simplifiedFrom", r.simplified ? json(r.simplifiedFrom) : json(nullptr)}}},
        {"limits", limits},
        {"upAxis", info.upAxis},
        {"colours", {{"fileColours", info.fileColours}, {"bands", bandHexes}}},
        {"interpenetrating", pairsOf(info.interpenetrating)},
        {"objectsNote", info.objectsNote.empty() ? json(nullptr) : json(info.objectsNote)},
    };
    // Indents by two spaces. dump() throws on strings that are not valid UTF-8, and names from the
    // mesh file reach it unchanged.
    return j.dump(2) + "\n";
}

// The report holds references to the options and the result, so both must outlive this call; only
// the subject and the heat map's path are its own.
std::string auditJson(const AuditReport &report) {
    const AuditResult &result = report.result;
    const ViewOptions &view = report.options.view;
    json views = json::array();
    for (const AuditView &v : result.views) views.push_back({{"name", v.name}, {"angles", triple(v.anglesDegrees)}});
    json orderings = json::array();
    for (const OrderingAudit &o : result.orderings) {
        json frames = json::array();
        // Frames and views are matched by index. A frame beyond the list of views is named by its
        // number, so with 6 views the frame at index 6 is called "6".
        for (std::size_t i = 0; i < o.frames.size(); ++i)
            frames.push_back({{"view", i < result.views.size() ? result.views[i].name : std::to_string(i)},
                              {"covered", o.frames[i].covered},
                              {"wrong", o.frames[i].wrong},
                              {"percent", o.frames[i].percent()},
                              {"lostPercent", o.lostPercent(i)}});
        // The calls without an index give the ordering's totals, and those in the loop above give
        // single frames. treePolygons is null for an ordering without a tree, so that its count
        // cannot be read as a real one.
        orderings.push_back({{"order", orderName(o.order)},
                             {"polygons", o.polygons},
                             {"treePolygons", buildsTree(o.order) ? json(o.treePolygons) : json(nullptr)},
                             {"covered", o.covered()},
                             {"wrong", o.wrong()},
                             {"percent", o.percent()},
                             {"lostPercent", o.lostPercent()},
                             {"frames", frames}});
    }
    const json j = {
        {"model", report.subject},
        {"size", json::array({view.width, view.height})},
        {"projection", view.perspective ? "perspective" : "parallel"},
        {"zoom", view.zoom},
        {"views", views},
        {"orderings", orderings},
        {"interpenetrating", pairsOf(result.interpenetrating)},
        {"objectsNote", result.interpenetrationNote.empty() ? json(nullptr) : json(result.interpenetrationNote)},
        {"heatmap", report.heatmap.empty() ? json(nullptr) : json(report.heatmap)},
    };
    return j.dump(2) + "\n";
}

}  // namespace voxira::host
