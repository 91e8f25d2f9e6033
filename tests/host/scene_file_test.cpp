// scene_file_test.cpp: the scene a host exports for one frame: replayed through the
// libraries' exports it gives the renderer's own frame, its JSON reads back as written,
// and the export command fails as the others do.
#include "host/default_scene.h"
#include "host/scene_file.h"
#include "host/session.h"
#include "support.h"
#include "voxira/platform.h"
#include "voxira/voxira1.h"
#include "voxira/voxira2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace voxira::host;
using namespace voxira::test;

namespace {

// What another host does with a scene: the named calls in their order over its own
// arrays, and the window's bytes at the end.
class Replay {
public:
    // The scene is held by reference and must outlive the replay. Vertices and polygons are
    // copied, because the calls take writable pointers and the scene itself is const.
    explicit Replay(const SceneInputs &s)
        : s_(s), vertices_(s.vertices), polygons_(s.polygons), view_(s.vertices.size()),
          points_(s.vertices.size()), vertexCount_(s.vertexCount), polygonCount_(s.polygonCount) {
        // 32769 entries are enough for the highest index a std::int16_t can hold, 32767, however
        // few polygons the scene has.
        const std::size_t lists = std::max<std::size_t>(s.polygons.size(), 32769);
        candidates_.resize(lists);
        clipped_.resize(lists);
        visible_.resize(lists);
        walk_.resize(lists);
        // dibHeight is negative for a top-down bitmap, so it is negated to get the row count: -120
        // with a pitch of 160 gives 19200 bytes. A positive value would turn into a huge size in
        // the cast.
        bitmap_.assign(static_cast<std::size_t>(-s.view.bitmap.dibHeight) * s.view.bitmap.pitch, 0);
        window_.assign(static_cast<std::size_t>(-s.view.window.dibHeight) * s.view.window.pitch, 0);
        for (int i = 0; i < 256; ++i) {
            rgb_[i * 3] = s.palette[i].r;
            rgb_[i * 3 + 1] = s.palette[i].g;
            rgb_[i * 3 + 2] = s.palette[i].b;
        }
        // The order right, left, top, bottom is the one in which refresh() passes the four
        // addresses; the two must change together.
        last_[0] = s.view.lastRight;
        last_[1] = s.view.lastLeft;
        last_[2] = s.view.lastTop;
        last_[3] = s.view.lastBottom;
    }

    // A handle of 0 means that no context was made. The pixel buffers are members, so they are
    // freed only after this body has destroyed the contexts drawing into them.
    ~Replay() {
        if (dc_) voxira_destroy_dc(dc_);
        if (windowDc_) voxira_destroy_dc(windowDc_);
    }

    // Runs the set-up calls, then the frame calls, each found by its exported name. Meant for one
    // run per object: build() and walk() append to tree_ and paint_ without clearing them.
    std::vector<std::uint8_t> run() {
        for (const std::vector<FrameCall> *stage : {&s_.calls.setUp, &s_.calls.frame})
            for (FrameCall c : *stage) call(exportName(c));
        return window_;
    }

private:
    // Each branch leaves its results in members for later calls to read, so the outcome depends on
    // the scene's order of calls. An unknown name fails the test but does not stop the replay.
    void call(const std::string &name) {
        SCOPED_TRACE(name);
        if (name == "voxira_create_bitmap_dc")
            dc_ = voxira_create_bitmap_dc(s_.view.bitmap.height, s_.view.bitmap.width, s_.view.bitmap.dibHeight,
                                          s_.view.bitmap.pitch, bitmap_.data(), rgb_);
        else if (name == "voxira_create_window_dc")
            windowDc_ = voxira_create_window_dc(s_.view.window.height, s_.view.window.width, s_.view.window.dibHeight,
                                                s_.view.window.pitch, window_.data(), rgb_);
        else if (name == "CBSPROOM")
            CBSPROOM(s_.treeBuild.polygonRoom, s_.treeBuild.vertexRoom);
        else if (name == "CBSPNODEROOM")
            CBSPNODEROOM(s_.treeBuild.nodes);
        else if (name == "CMAKEBSPTREE" || name == "CNMAKEBSPTREE")
            build(name == "CMAKEBSPTREE");
        else if (name == "CROTATEZYX")
            CROTATEZYX(view_.data(), vertices_.data(), s_.cosTable.data(), s_.sinTable.data(), matrix_, s_.view.angleX,
                       s_.view.angleY, s_.view.angleZ, s_.view.eyeX, s_.view.eyeY, s_.view.eyeZ, count(), s_.view.perspective, s_.view.moveX, s_.view.moveY,
                       s_.view.moveZ);
        else if (name == "CVIEWSCALE")
            CVIEWSCALE(view_.data(), count(), s_.view.scale);
        else if (name == "CPOLYMAXMIN")
            extents();
        else if (name == "CCLIPPING") {
            // Clipping works on a copy, so candidates_ stays as extents() filled it. listLast_
            // goes in by address, and the back-face pass then reads whatever value clipping left
            // there.
            std::copy(candidates_.begin(), candidates_.end(), clipped_.begin());
            CCLIPPING(polygons_.data(), view_.data(), clipped_.data(), &listLast_, s_.view.viewLeft, s_.view.viewRight,
                      s_.view.viewBottom, s_.view.viewTop);
        } else if (name == "CBACKFACELOOP")
            CBACKFACELOOP(polygons_.data(), view_.data(), clipped_.data(), visible_.data(), &visibleLast_, listLast_,
                          s_.view.cull, s_.view.cullMode);
        else if (name == "CVIEWPOLYZSORTHEAP") {
            // visibleLast_ is the index of the last entry, not a count, hence the + 1 below: 4
            // copies five polygons, and -1 copies none.
            CVIEWPOLYZSORTHEAP(polygons_.data(), visible_.data(), visibleLast_);
            paint_.assign(visible_.begin(), visible_.begin() + visibleLast_ + 1);
        } else if (name == "CHIDDEN") {
            // The list is copied to paint_ only after the call, so that it has the order the call
            // leaves in visible_.
            CHIDDEN(polygons_.data(), view_.data(), visible_.data(), visibleLast_, s_.view.perspective, s_.view.eyeX, s_.view.eyeY,
                    s_.view.eyeZ);
            paint_.assign(visible_.begin(), visible_.begin() + visibleLast_ + 1);
        } else if (name == "CBSPPOLY")
            walk();
        else if (name == "CCONVERTSCREEN")
            CCONVERTSCREEN(view_.data(), points_.data(), count(), s_.view.scaleX, s_.view.scaleY, s_.view.viewLeft, s_.view.viewTop);
        else if (name == "CVIEWREFRESHC")
            refresh();
        else
            ADD_FAILURE() << "a call no host knows";
    }

    // Read afresh for each call, so that after build() it includes the vertices the tree build
    // added. The exports take 16 bits, so a count above 32767 would not survive the cast.
    std::int16_t count() const { return static_cast<std::int16_t>(vertexCount_); }

    // Builds the tree with one of two exports, then takes over the new polygon and vertex counts
    // and collects the polygons the tree holds. The recursive export takes the last list index by
    // value, the other by address.
    void build(bool recursive) {
        const TreeBuild &t = s_.treeBuild;
        // With each link preset to NoNode, a node the build does not reach reads as having no
        // children.
        nodes_.assign(t.nodes, BspNodeRecord{NoNode, NoNode, NoNode});
        std::vector<std::int16_t> list = t.list;
        // The root is the list's first entry, read before the list is handed to the build as a
        // writable pointer. walk() starts from this node.
        root_ = list[0];
        std::int16_t current = NoNode, status = 0, polygonCounter = t.polygonCounter,
                     vertexCounter = t.vertexCounter, listLast = t.listLast;
        if (recursive)
            CMAKEBSPTREE(nodes_.data(), polygons_.data(), vertices_.data(), list.data(), listLast, &current,
                         &polygonCounter, &vertexCounter, &status);
        else
            CNMAKEBSPTREE(nodes_.data(), polygons_.data(), vertices_.data(), list.data(), &listLast, &current,
                          &polygonCounter, &vertexCounter, &status);
        // A failed assertion leaves only this function: the counts and tree_ keep their old
        // values, and run() goes on to the next call.
        ASSERT_EQ(status, 0);
        // The polygon counter is the last index used while the vertex counter is already a count:
        // a polygon counter of 11 means 12 polygons.
        polygonCount_ = polygonCounter + 1;
        vertexCount_ = vertexCounter;
        // Walks the links with a stack of its own instead of recursion. Skipping nodes already
        // seen or out of range makes it end even if links form a loop.
        std::vector<std::int16_t> stack{root_};
        std::vector<char> seen(nodes_.size(), 0);
        while (!stack.empty()) {
            const std::int16_t n = stack.back();
            stack.pop_back();
            if (n < 0 || n >= static_cast<int>(nodes_.size()) || seen[n]) continue;
            seen[n] = 1;
            tree_.push_back(nodes_[n].polygon);
            for (std::int16_t child : {nodes_[n].front, nodes_[n].back})
                if (child != NoNode) stack.push_back(child);
        }
        // Sorting removes the order of the stack walk, so candidates come in rising polygon
        // number, as they do without a tree.
        std::sort(tree_.begin(), tree_.end());
    }

    // Lists the polygons to consider, those in the tree or else all of them, and has their extents
    // computed. With no polygons listLast_ becomes -1, the empty list.
    void extents() {
        int n = 0;
        if (s_.tree)
            for (std::int16_t p : tree_) candidates_[n++] = p;
        else
            for (int p = 0; p < polygonCount_; ++p) candidates_[n++] = static_cast<std::int16_t>(p);
        listLast_ = static_cast<std::int16_t>(n - 1);
        CPOLYMAXMIN(polygons_.data(), view_.data(), candidates_.data(), listLast_);
    }

    // Places the viewer along the matrix's third row at viewerDistance. With a distance of 2000, a
    // matrix_[6] of 512 and a moveX of 30, x is -2000 * 512 / 1024 - 30 = -1030. The matrix must
    // already have been filled by CROTATEZYX.
    void walk() {
        const double far = s_.treeBuild.viewerDistance;
        const auto viewer = [](double v) { return static_cast<std::int32_t>(std::lround(v)); };
        std::int16_t counter = 0;
        // The viewer in model space, less the move that centres the model.
        CBSPPOLY(&nodes_[root_], nodes_.data(), polygons_.data(), vertices_.data(), walk_.data(),
                 viewer(-far * matrix_[6] / 1024.0) - s_.view.moveX, viewer(far * matrix_[7] / 1024.0) - s_.view.moveY,
                 viewer(-far * matrix_[8] / 1024.0) - s_.view.moveZ, &counter);
        // The tree walk gives the order and the back-face pass gives the choice: a walk of 7, 2, 5
        // with 2 and 7 visible paints 7, 2. counter is a count, visibleLast_ a last index, so the
        // loops end differently.
        std::vector<char> shown(polygons_.size(), 0);
        for (int i = 0; i <= visibleLast_; ++i) shown[visible_[i]] = 1;
        for (int i = 0; i < counter; ++i)
            if (shown[walk_[i]]) paint_.push_back(walk_[i]);
    }

    void refresh() {
        // An empty vector may return a null data(); reserving one entry gives a real pointer. The
        // last index passed is then -1, from the cast of size() - 1.
        paint_.reserve(1);
        CVIEWREFRESHC(polygons_.data(), view_.data(), points_.data(), paint_.data(),
                      static_cast<std::int16_t>(paint_.size() - 1), s_.view.fill, s_.view.outline, dc_, &s_.view.light, s_.view.viewRight,
                      s_.view.viewLeft, s_.view.ambient, s_.view.bandLength, s_.view.bandFirst, s_.view.bitmap.height, s_.view.bitmap.width,
                      s_.view.bitmap.dibHeight, s_.view.bitmap.pitch, bitmap_.data(), s_.shades.data(), s_.view.shading, matrix_,
                      s_.view.background, count(), s_.view.viewTop, s_.view.viewBottom, s_.view.offsetX, s_.view.offsetY, s_.view.scaleX,
                      s_.view.scaleY, windowDc_, &last_[0], &last_[1], &last_[2], &last_[3], s_.view.gridStepX, s_.view.gridStepY,
                      s_.view.grid, s_.view.depthCue, s_.intensity.data());
    }

    const SceneInputs &s_;
    std::vector<VertexRecord> vertices_;
    std::vector<PolygonRecord> polygons_;
    // The rotated vertices go here, so vertices_ keeps the model coordinates that CBSPPOLY needs
    // later in the frame.
    std::vector<VertexRecord> view_;
    std::vector<ScreenPoint> points_;
    int vertexCount_, polygonCount_;
    std::vector<std::int16_t> candidates_, clipped_, visible_, walk_, paint_, tree_;
    std::vector<BspNodeRecord> nodes_;
    std::int16_t root_ = NoNode, listLast_ = -1, visibleLast_ = -1;
    std::int32_t matrix_[9] = {};
    std::vector<std::uint8_t> bitmap_, window_;
    std::uint8_t rgb_[768] = {};
    std::int16_t dc_ = 0, windowDc_ = 0;
    std::int16_t last_[4] = {};
};

}  // namespace

// The scene is a copy of what the renderer does for its first frame; a choice changed on
// one side only shows as a different picture.
TEST(SceneFile, ReplayedCallForCallGivesTheRenderersFrame) {
    const SourceMesh mesh = defaultScene();
    struct Case {
        const char *name;
        Order order;
        Shading shading;
        bool perspective, grid, outline, black;
        int width, height;
        double zoom;
    };
    // The four rows take each ordering once, each with a different shading mode, over wide, tall
    // and square pictures. The flags are perspective, grid, outline and black background, in that
    // order.
    const Case cases[] = {
        {"depth, gouraud", Order::Depth, Shading::Gouraud, false, false, false, true, 160, 120, 1.0},
        {"hidden, perspective, phong", Order::Hidden, Shading::Phong, true, false, false, true, 120, 160, 1.3},
        {"bsp, lambert, grid, white", Order::Bsp, Shading::Lambert, false, true, false, false, 200, 100, 0.8},
        {"bsp-insert, perspective, outline", Order::BspInsert, Shading::None, true, false, true, true, 96, 96, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewOptions view;
        view.order = c.order;
        view.shading = c.shading;
        view.perspective = c.perspective;
        view.grid = c.grid;
        view.outline = c.outline;
        view.blackBackground = c.black;
        view.width = c.width;
        view.height = c.height;
        view.zoom = c.zoom;
        view.anglesDegrees = {-15, 200.5, 7};
        view.light = {0.5, 1, -1};
        Session session = openSession(mesh, view);
        ASSERT_TRUE(session.renderer) << session.error;
        const SceneInputs scene = describeScene(*session.renderer, view, "default scene");
        // extents() goes by this flag to choose between the tree's polygons and the whole list.
        EXPECT_EQ(scene.tree, c.order == Order::Bsp || c.order == Order::BspInsert);

        // Replayed before the renderer draws: the scene must not lean on what a frame leaves.
        Replay replay(scene);
        const std::vector<std::uint8_t> replayed = replay.run();
        Frame frame;
        session.renderer->render(view, frame);
        ASSERT_EQ(replayed.size(), frame.pixels.size());
        // Compared as a plain truth value, so a mismatch does not print thousands of bytes.
        EXPECT_TRUE(replayed == frame.pixels);
        // Pixels are palette indices, so equal bytes make the same picture only if the palettes
        // agree too.
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(scene.palette[i].r, frame.palette[i].r);
            EXPECT_EQ(scene.palette[i].g, frame.palette[i].g);
            EXPECT_EQ(scene.palette[i].b, frame.palette[i].b);
        }
    }
}

TEST(SceneFile, JsonKeepsNamesAndSinglePrecisionExact) {
    ViewOptions view;
    view.width = 97;
    view.height = 61;
    Session session = openSession(defaultScene(), view);
    ASSERT_TRUE(session.renderer) << session.error;
    // The name holds a quote, a backslash and a control character, which JSON must escape. The dot
    // after \x01 ends the hex escape, since it is no hex digit.
    const SceneInputs scene = describeScene(*session.renderer, view, "odd \"name\"\\\x01.obj");
    const std::string json = sceneJson(scene);
    EXPECT_NE(json.find(R"("model": "odd \"name\"\\\u0001.obj")"), std::string::npos);

    // The picture's scale is single precision: its nine digits read back to the same float.
    const std::string key = "\"scaleX\": ";
    const std::size_t at = json.find(key);
    ASSERT_NE(at, std::string::npos);
    // strtof starts just past the key and stops at the first character that cannot belong to the
    // number, so the JSON after it does not matter.
    EXPECT_EQ(std::strtof(json.c_str() + at + key.size(), nullptr), scene.view.scaleX);
}

TEST(SceneFile, ExportWritesTheSceneOrFailsLikeTheOtherCommands) {
    Scratch s;
    const fs::path out = s.dir / "scene.json";
    const ProgramRun ok = runVoxira("export -o " + quoted(out) + " --order bsp --size 64x48");
    ASSERT_EQ(ok.status, 0) << ok.err;
    const std::string text = slurp(out);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(text.rfind("{\"format\": \"voxira-scene\", \"version\": 1,", 0), 0u);
    EXPECT_NE(text.find("\"build\": \"CMAKEBSPTREE\""), std::string::npos);
    EXPECT_EQ(text.back(), '\n');

    const fs::path kept = s.dir / "kept.json";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the program runs.
    std::ofstream(kept) << "keep me";
    struct Case {
        std::string args;
        int status;
    };
    // Bad arguments exit with 2, files that cannot be read or written with 1. The first two rows
    // name an existing file as output, to show that a refused run leaves its contents alone.
    const Case cases[] = {
        {"export -o " + quoted(kept) + " --zoom 40", 2},
        {"export " + quoted(s.dir / "missing.obj") + " -o " + quoted(kept), 1},
        {"export -o " + quoted(s.dir / "no" / "such" / "dir.json"), 1},
        {"export", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        expectRefused(runVoxira(c.args), c.status);
    }
    EXPECT_EQ(slurp(kept), "keep me");
    // Apart from the two known files the directory must be empty, so neither a partial output nor
    // a newly made "no" directory goes unnoticed.
    for (const auto &entry : fs::directory_iterator(s.dir))
        EXPECT_TRUE(entry.path() == out || entry.path() == kept) << "left behind: " << entry.path();
}
