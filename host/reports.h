// reports.h: what `voxira info` and `voxira audit` report, gathered into records and
// written as text or as JSON from the same record, so a new field is one addition to
// the record and one line in each writer.
//
// `info --json` is one object per model:
//   {"model", "file": {"vertices", "faces", "materials", "meshes"},
//    "bounds": {"min": [x, y, z], "max": [x, y, z]}, "meshNames": [...], "materialNames": [...],
//    "prepared": {"polygons", "vertices", "radius", "scale"},
//    "fixUps": {"kept", "split", "triangulated", "dropped", "reoriented", "backSides",
//               "shortFaces", "simplifiedFrom" (null when not simplified)},
//    "limits": [{"order", "maxPolygons", "maxVertices", "fits", "treePolygons", "cuts",
//                "treeProblem", "splitters": {"chosen", "trials": [{"order", "cuts", "seconds"}]}}],
//    "interpenetrating": [[meshA, meshB], ...], "objectsNote"}
// (tree fields are null for orderings without a tree or when the model does not fit).
// `audit --json`:
//   {"model", "size": [w, h], "projection": "parallel"|"perspective", "zoom",
//    "views": [{"name", "angles": [x, y, z]}],
//    "orderings": [{"order", "polygons", "treePolygons", "covered", "wrong", "percent", "lostPercent",
//                   "frames": [{"view", "covered", "wrong", "percent", "lostPercent"}]}],
//    "interpenetrating": [[meshA, meshB], ...], "objectsNote", "heatmap": path or null}
#pragma once

#include "host/audit.h"
#include "host/interpenetration.h"
#include "host/splitter_order.h"
#include "host/mesh.h"
#include "host/prepare.h"

#include <optional>
#include <string>
#include <vector>

namespace voxira::host {

struct OrderLimit {
    std::string order;
    int maxPolygons = 0, maxVertices = 0;
    bool fits = false;
    std::optional<int> treePolygons, cuts;  // for the tree orderings, when the model fits
    std::string treeProblem;                // why the tree could not be built, if so
    std::vector<SplitterTrial> splitterTrials;  // the splitter orders tried for the tree
    std::size_t splitterChosen = 0;
};

struct ModelInfo {
    std::string subject;
    std::size_t materials = 0, meshes = 0, shortFaces = 0;
    std::vector<std::string> meshNames, materialNames;
    PrepareReport report;
    std::size_t polygons = 0, vertices = 0;
    int radius = 0;
    std::vector<OrderLimit> limits;
    std::string upAxis;                    // as the file says it
    std::vector<image::Rgb> bands;         // the colours the model is painted in
    std::size_t fileColours = 0;           // distinct colours of the file's faces; 0: it names none
    std::vector<Interpenetration> interpenetrating;  // objects that pass through each other
    std::string objectsNote;                          // and the line that says so
};

// The model as the file has it, as prepared, and what each ordering can take of it; a
// failure when it cannot be prepared.
std::optional<ModelInfo> describeModel(const std::string &subject, const SourceMesh &mesh, std::string &error);

std::string infoText(const ModelInfo &info);
std::string infoJson(const ModelInfo &info);

struct AuditReport {
    std::string subject;
    const AuditOptions &options;
    const AuditResult &result;
    std::string heatmap;  // the heat map's file, or empty
};

std::string auditJson(const AuditReport &report);

}  // namespace voxira::host
