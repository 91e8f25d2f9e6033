// corpus_test.cpp: real models of the importer's samples in every ordering: every object
// kept, the coverage of the whole model kept, the hidden pass no worse than the depth
// sort where objects do not pass through each other, and the tree's splitters chosen
// the same way every time.
#include "host/audit.h"
#include "host/model_load.h"
#include "host/session.h"
#include "host/splitter_order.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <set>
#include <string>

using namespace voxira::host;
namespace fs = std::filesystem;

namespace {

const std::string kModels = "/usr/share/assimp/models/";

SourceMesh loaded(const std::string &name) {
    LoadResult r = loadModel(kModels + name);
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    return std::move(r.mesh);
}

AuditOptions everyOrdering(int width, int height) {
    AuditOptions o;
    o.view.width = width;
    o.view.height = height;
    o.orders = {Order::Depth, Order::Hidden, Order::Bsp, Order::BspInsert};
    return o;
}

}  // namespace

// Every mesh of the file keeps polygons in every ordering, and each ordering's model
// covers what the whole, unsimplified model covers (away from outlines) but for 2 per
// cent at most in every view. The small models are not simplified at all.
TEST(Corpus, EveryObjectKeptInEveryOrdering) {
    // The trees of the house and the engine are held to what a table of 32768 polygon
    // numbers takes, cuts included: their models are simplified far enough for that to
    // leave holes, and only their objects are checked there.
    struct Case {
        const char *model;
        bool whole;         // fits every ordering without simplification
        bool treeCoverage;  // the BSP orderings keep the coverage too
    } cases[] = {{"PLY/Wuson.ply", true, true},
                 {"Collada/teapots.DAE", true, true},
                 {"OBJ/spider.obj", true, true},
                 {"Collada/COLLADA.dae", false, true},
                 {"IFC/AC14-FZK-Haus.ifc", false, false},
                 {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        if (!fs::exists(kModels + c.model)) GTEST_SKIP() << c.model << " is not installed";
        const SourceMesh mesh = loaded(c.model);
        // The objects with area: those the whole model keeps when no limit applies.
        PrepareOptions unlimited;
        unlimited.maxPolygons = unlimited.maxVertices = std::numeric_limits<int>::max();
        const PrepareResult whole = prepare(mesh, unlimited);
        ASSERT_TRUE(whole.ok) << whole.error;
        const std::set<std::uint32_t> meshes(whole.model.polygonMesh.begin(), whole.model.polygonMesh.end());
        for (Order order : kEveryOrder) {
            SCOPED_TRACE(orderName(order));
            ViewOptions view;
            view.order = order;
            const Session s = openSession(mesh, view);
            ASSERT_TRUE(s.renderer) << s.error;
            const PreparedModel &m = s.renderer->model();
            if (c.whole) {
                EXPECT_FALSE(m.report.simplified);
            }
            const std::set<std::uint32_t> kept(m.polygonMesh.begin(), m.polygonMesh.end());
            EXPECT_EQ(kept, meshes);
        }
        const AuditResult a = runAudit(mesh, everyOrdering(320, 240));
        ASSERT_EQ(a.error, "");
        for (const OrderingAudit &o : a.orderings)
            for (std::size_t v = 0; v < a.views.size() && (c.treeCoverage || !buildsTree(o.order)); ++v)
                EXPECT_LE(double(o.uncoveredPixels[v]), 0.02 * double(o.wholeCovered[v]))
                    << orderName(o.order) << ", view " << a.views[v].name;
    }
}

// Where no objects pass through each other the mended hidden pass paints no more wrong
// pixels than the depth sort, in any view; where they do, the audit says so.
TEST(Corpus, HiddenNoWorseThanDepthWhereObjectsDoNotInterpenetrate) {
    for (const char *model : {"PLY/Wuson.ply", "Collada/teapots.DAE", "Collada/COLLADA.dae",
                              "3DS/cubes_with_alpha.3DS"}) {
        SCOPED_TRACE(model);
        if (!fs::exists(kModels + model)) GTEST_SKIP() << model << " is not installed";
        AuditOptions o;
        o.orders = {Order::Depth, Order::Hidden};
        const AuditResult a = runAudit(loaded(model), o);
        ASSERT_EQ(a.error, "");
        if (!a.interpenetrating.empty()) {
            EXPECT_NE(auditTable(a).find("pass through each other"), std::string::npos);
            continue;
        }
        for (std::size_t v = 0; v < a.views.size(); ++v)
            EXPECT_LE(a.orderings[1].frames[v].percent(), a.orderings[0].frames[v].percent() + 0.05)
                << "view " << a.views[v].name;
    }
}

TEST(Corpus, CubesThatPassThroughEachOtherAreNamed) {
    const std::string model = "3DS/cubes_with_alpha.3DS";
    if (!fs::exists(kModels + model)) GTEST_SKIP() << model << " is not installed";
    const SourceMesh mesh = loaded(model);
    ViewOptions view;
    const Session s = openSession(mesh, view);
    ASSERT_TRUE(s.renderer);
    EXPECT_FALSE(interpenetratingObjects(s.renderer->model()).empty());
}

// The same arrays give the same splitter order, trial by trial.
TEST(Corpus, SplitterOrderIsDeterministic) {
    const std::string model = "OBJ/spider.obj";
    if (!fs::exists(kModels + model)) GTEST_SKIP() << model << " is not installed";
    ViewOptions view;
    view.order = Order::Bsp;
    const Session s = openSession(loaded(model), view);
    ASSERT_TRUE(s.renderer) << s.error;
    const PreparedModel &m = s.renderer->model();
    std::vector<PolygonRecord> polygons = m.polygons;
    std::vector<VertexRecord> vertices = m.vertices;
    polygons.resize(kNodeTable - 1);
    vertices.resize(32767);
    const int count = static_cast<int>(m.polygons.size()), vertexCount = static_cast<int>(m.vertices.size());
    const SplitterChoice first = chooseSplitterOrder(polygons, count, vertices, vertexCount, true);
    const SplitterChoice again = chooseSplitterOrder(polygons, count, vertices, vertexCount, true);
    EXPECT_EQ(first.list, again.list);
    EXPECT_EQ(first.chosen, again.chosen);
    ASSERT_EQ(first.trials.size(), again.trials.size());
    for (std::size_t t = 0; t < first.trials.size(); ++t) EXPECT_EQ(first.trials[t].cuts, again.trials[t].cuts);
    EXPECT_EQ(first.trials[first.chosen].cuts, s.renderer->cutsMade());
}
