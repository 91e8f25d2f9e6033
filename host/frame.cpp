// frame.cpp: the road of one frame through the libraries' exports, in order: turn and
// project, zoom, extents, window clipping, back faces, the ordering, pixel positions,
// and the refresh that shades, overlays the grid and copies into the window.
#include "host/frame.h"

#include "host/splitter_order.h"

#include "voxira/platform.h"
#include "voxira/voxira1.h"
#include "voxira/voxira2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace voxira::host {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kWindowMargin = 1.15;  // view window half-size over the model radius

// A list length is passed as the index of its last entry.
std::int16_t lastIndex(int count) { return static_cast<std::int16_t>(count - 1); }

// View window: the model's circle with a margin fits the shorter side; pixels are
// square, and the scale leaves the grid frame inside the picture.
ViewWindow viewWindowFor(int radius, int width, int height) {
    ViewWindow w;
    const double half = kWindowMargin * radius;
    const double aspect = static_cast<double>(width) / height;
    w.right = static_cast<std::int16_t>(std::lround(aspect >= 1 ? half * aspect : half));
    w.top = static_cast<std::int16_t>(std::lround(aspect >= 1 ? half : half / aspect));
    w.left = static_cast<std::int16_t>(-w.right);
    w.bottom = static_cast<std::int16_t>(-w.top);
    w.scale = static_cast<float>(std::min((width - 2) / (2.0 * w.right), (height - 2) / (2.0 * w.top)));
    return w;
}

}  // namespace

std::string checkViewOptions(const ViewOptions &v) {
    if (v.width < 16 || v.height < 16 || v.width > 4096 || v.height > 4096)
        return "picture size must be between 16x16 and 4096x4096";
    if (v.width > 6 * v.height || v.height > 6 * v.width) return "picture sides may differ by a factor of 6 at most";
    if (!(v.zoom >= 0.1 && v.zoom <= 5)) return "zoom must be between 0.1 and 5";
    // Edges are walked with 16-bit terms: the model must stay within 16384 pixels.
    if (const int side = std::max(v.width, v.height); v.zoom * side > 12000) {
        char bound[120];
        std::snprintf(bound, sizeof bound, "zoom too large for this picture size: at most %.2f at %dx%d",
                      std::floor(12000.0 / side * 100) / 100, v.width, v.height);
        return bound;
    }
    if (!std::isfinite(v.light.x) || !std::isfinite(v.light.y) || !std::isfinite(v.light.z) ||
        length(v.light) == 0)
        return "light direction must be a non-zero vector";
    if (!std::isfinite(v.anglesDegrees.x) || !std::isfinite(v.anglesDegrees.y) || !std::isfinite(v.anglesDegrees.z))
        return "angles must be numbers";
    return {};
}

Renderer::Renderer(PreparedModel model, const ViewOptions &view)
    : model_(std::move(model)), session_(view), calls_(frameCallsFor(view.order)),
      lighting_(makeLighting(model_.bandColours, view.ambient)) {
    // The trigonometric tables: entry k is the angle 2k units, 1024 standing for 1.0.
    const int entries = kAngleUnitsPerTurn / 2;
    cos_.resize(entries);
    sin_.resize(entries);
    for (int k = 0; k < entries; ++k) {
        const double a = 2.0 * kPi * (2.0 * k) / kAngleUnitsPerTurn;
        cos_[k] = static_cast<std::int32_t>(std::lround(std::cos(a) * 1024.0));
        sin_[k] = static_cast<std::int32_t>(std::lround(std::sin(a) * 1024.0));
    }

    polygonCount_ = static_cast<int>(model_.polygons.size());
    vertexCount_ = static_cast<int>(model_.vertices.size());
    const bool tree = buildsTree(view.order);
    // A cut appends two polygons and two vertices; the tree never holds more than its
    // node table, so that bounds the room the builds can use.
    const int polygonRoom = tree ? kNodeTable - 1 : polygonCount_;  // polygon numbers are 16-bit
    // Vertex numbers are 16-bit: the room never reaches past the last one they can name.
    const int vertexRoom = tree ? 32767 : vertexCount_;
    polygons_ = model_.polygons;
    polygons_.resize(polygonRoom);
    vertices_ = model_.vertices;
    vertices_.resize(vertexRoom);
    view_.resize(vertexRoom);
    points_.resize(vertexRoom);
    const std::size_t lists = std::max(polygonRoom, kInsertList);
    candidates_.resize(lists);
    clipped_.resize(lists);
    visible_.resize(lists);
    walk_.resize(lists);
    paint_.reserve(lists);
    if (tree) {
        nodes_.assign(kNodeTable, BspNodeRecord{NoNode, NoNode, NoNode});
        shown_.assign(polygonRoom, 0);
    }

    pictureWidth_ = view.width;
    pictureHeight_ = view.height;
    // The fills paint rows 0 .. height-4 and columns up to `width` itself, and the grid
    // frame lies one row and column beyond the window: the bitmap has three spare rows
    // and two spare columns so every one of those writes lands inside it.
    bitmapRows_ = pictureHeight_ + 3;
    bitmapPitch_ = (pictureWidth_ + 2 + 3) & ~3;
    bitmap_.assign(static_cast<std::size_t>(bitmapRows_) * bitmapPitch_, 0);
    window_.assign(static_cast<std::size_t>(pictureWidth_) * pictureHeight_, 0);

    viewWindow_ = viewWindowFor(model_.radius, pictureWidth_, pictureHeight_);
    eyeZ_ = static_cast<std::int16_t>(-kEyeDistance * model_.radius);
    frameModel(view);
}

// The window stays the model's circle (the depth cue and the grid are measured by it);
// the framing magnifies through the zoom and centres through the move, so that the
// model's extents as the framed turns project it fill the picture.
void Renderer::frameModel(const ViewOptions &view) {
    std::vector<Vec3> turns = session_.framedTurns;
    if (turns.empty()) turns.push_back(view.anglesDegrees);
    framedFor_ = view.anglesDegrees;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool any = false;
    std::int32_t matrix[9];
    for (const Vec3 &t : turns) {
        CROTATEZYX(view_.data(), vertices_.data(), cos_.data(), sin_.data(), matrix, angleUnits(t.x), angleUnits(t.y),
                   angleUnits(t.z), 0, 0, eyeZ(), static_cast<std::int16_t>(vertexCount_),
                   hostFlag(session_.perspective), 0, 0, 0);
        for (int i = 0; i < vertexCount_; ++i) {
            const VertexRecord &v = view_[i];
            if (!any) minX = maxX = v.x, minY = maxY = v.y, any = true;
            minX = std::min<double>(minX, v.x), maxX = std::max<double>(maxX, v.x);
            minY = std::min<double>(minY, v.y), maxY = std::max<double>(maxY, v.y);
        }
    }
    centreX_ = (minX + maxX) / 2;
    centreY_ = (minY + maxY) / 2;
    const double s = viewWindow_.scale;
    const double share = std::max((maxX - minX) * s / pictureWidth_, (maxY - minY) * s / pictureHeight_);
    framing_ = share > 0 ? std::clamp(session_.fill, 0.05, 1.0) / share : 1.0;
    // The view's 16-bit coordinates hold the model at five times the window, and the
    // edges' 16-bit terms a picture of 12000 pixels (the zoom's own limits); the
    // hidden-surface pass was given its room for the window as it is.
    framing_ = std::min({framing_, 5.0 / session_.zoom,
                         12000.0 / (session_.zoom * std::max(pictureWidth_, pictureHeight_))});
    if (session_.order == Order::Hidden) framing_ = std::min(framing_, 1.0);
}

// The framed model's centre, carried back through the turn into model space: moved by
// it before turning, the model's picture is centred.
VertexRecord Renderer::moveFor(Vec3 anglesDegrees) const {
    std::int32_t m[9];
    VertexRecord none{};  // no vertices are turned: only the matrix is wanted
    CROTATEZYX(&none, &none, cos_.data(), sin_.data(), m, angleUnits(anglesDegrees.x),
               angleUnits(anglesDegrees.y), angleUnits(anglesDegrees.z), 0, 0, 0, 0, 0, 0, 0, 0);
    VertexRecord move{};
    move.x = static_cast<std::int16_t>(std::lround(-(m[0] * centreX_ - m[3] * centreY_) / 1024.0));
    move.y = static_cast<std::int16_t>(std::lround(-(m[1] * centreX_ + m[4] * centreY_) / 1024.0));
    move.z = static_cast<std::int16_t>(std::lround(-(m[2] * centreX_ + m[5] * centreY_) / 1024.0));
    return move;
}

Renderer::~Renderer() {
    for (FrameCall c : calls_.tearDown) run(c, FrameScalars{});
}

std::string Renderer::setUp() {
    for (FrameCall c : calls_.setUp) {
        if (c == FrameCall::MakeBspTree || c == FrameCall::InsertBspTree) {
            if (std::string error = buildTree(c); !error.empty()) return error;
            continue;
        }
        run(c, FrameScalars{});
        if ((c == FrameCall::CreateBitmapDc && !dc_) || (c == FrameCall::CreateWindowDc && !windowDc_))
            return "no drawing surface available";
    }
    return {};
}

// The tree is built once over the model, in model space; its cuts append polygons and
// vertices, which every frame then turns with the others.
std::string Renderer::buildTree(FrameCall build) {
    TreeBuild &t = treeBuild_;
    t.build = exportName(build);
    t.polygonRoom = static_cast<std::int32_t>(polygons_.size());
    t.vertexRoom = static_cast<std::int32_t>(vertices_.size());
    t.list.assign(kInsertList, NoNode);
    splitters_ = chooseSplitterOrder(polygons_, polygonCount_, vertices_, vertexCount_, session_.order == Order::Bsp);
    std::copy(splitters_.list.begin(), splitters_.list.end(), t.list.begin());
    t.listLast = static_cast<std::int16_t>(polygonCount_ - 1);
    t.polygonCounter = static_cast<std::int16_t>(polygonCount_ - 1);
    t.vertexCounter = static_cast<std::int16_t>(vertexCount_);
    t.nodes = kNodeTable;
    // The walk wants the viewer in model space: the eye, or for a parallel view a point
    // far along the line of sight.
    t.viewerDistance = session_.perspective ? -static_cast<double>(eyeZ_) : kParallelViewer;

    // The build works on copies: `t` keeps what it was handed. CBSPROOM and
    // CBSPNODEROOM, run before it, declared the room.
    std::vector<std::int16_t> list = t.list;
    std::int16_t listLast = t.listLast, polygonCounter = t.polygonCounter, vertexCounter = t.vertexCounter;
    std::int16_t current = NoNode, status = 0;
    root_ = list[0];
    if (build == FrameCall::MakeBspTree)
        CMAKEBSPTREE(nodes_.data(), polygons_.data(), vertices_.data(), list.data(), listLast, &current,
                     &polygonCounter, &vertexCounter, &status);
    else
        CNMAKEBSPTREE(nodes_.data(), polygons_.data(), vertices_.data(), list.data(), &listLast, &current,
                      &polygonCounter, &vertexCounter, &status);
    if (status == VOXIRA_TRUE)
        return "the BSP tree needs more than " + std::to_string(kNodeTable) + " polygons for this model";
    cuts_ = (polygonCounter + 1 - polygonCount_) / 2;
    polygonCount_ = polygonCounter + 1;
    vertexCount_ = vertexCounter;

    // The polygons the tree holds, read from the node table: the cut originals are not
    // among them, their parts are.
    treeList_.clear();
    std::vector<std::int16_t> stack{root_};
    std::vector<char> seen(kNodeTable, 0);
    while (!stack.empty()) {
        const std::int16_t n = stack.back();
        stack.pop_back();
        // Against the table's size as it stands: the declared table may name every
        // 16-bit node number, and a bound that no int16_t can reach would not compile
        // cleanly.
        if (n < 0 || static_cast<std::size_t>(n) >= seen.size() || seen[static_cast<std::size_t>(n)]) continue;
        seen[n] = 1;
        treeList_.push_back(nodes_[n].polygon);
        if (nodes_[n].front != NoNode) stack.push_back(nodes_[n].front);
        if (nodes_[n].back != NoNode) stack.push_back(nodes_[n].back);
    }
    std::sort(treeList_.begin(), treeList_.end());
    return {};
}

// The window changes only where the refresh copied into it, so a Frame that still holds
// the last frame this renderer gave it takes only that rectangle again; any other Frame
// takes the whole window.
void Renderer::copyWindowInto(Frame &out) {
    VoxiraRect r{};
    const bool holdsLast = &out == lastOut_ && out.pixels.data() == lastOutPixels_ && out.width == pictureWidth_ &&
                           out.height == pictureHeight_ && out.pixels.size() == window_.size();
    if (holdsLast && voxira_last_copy_rect(windowDc_, &r)) {
        const std::size_t w = static_cast<std::size_t>(pictureWidth_);
        for (int y = r.y; y < r.y + r.h; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(r.x);
            std::memcpy(out.pixels.data() + at, window_.data() + at, static_cast<std::size_t>(r.w));
        }
    } else {
        out.width = pictureWidth_;
        out.height = pictureHeight_;
        out.pixels = window_;
    }
    lastOut_ = &out;
    lastOutPixels_ = out.pixels.data();
}

// The refresh copies only the box around this frame's and the last frame's model; what
// lies outside it is background and grid from earlier frames, so a change of either
// must repaint the whole window.
bool Renderer::repaintsWindow(const ViewOptions &view) const {
    return shownBackground_ != static_cast<int>(view.blackBackground) || shownGrid_ != static_cast<int>(view.grid);
}

FrameScalars Renderer::frameScalars(const ViewOptions &view) const {
    const ViewWindow &w = viewWindow_;
    FrameScalars f;
    f.angleX = angleUnits(view.anglesDegrees.x);
    f.angleY = angleUnits(view.anglesDegrees.y);
    f.angleZ = angleUnits(view.anglesDegrees.z);
    f.perspective = hostFlag(session_.perspective);
    f.eyeZ = eyeZ();
    f.scale = viewScale();
    const VertexRecord move = moveFor(view.anglesDegrees);
    f.moveX = move.x;
    f.moveY = move.y;
    f.moveZ = move.z;
    f.viewLeft = w.left;
    f.viewRight = w.right;
    f.viewBottom = w.bottom;
    f.viewTop = w.top;
    f.scaleX = f.scaleY = w.scale;
    f.bitmap = {static_cast<std::int16_t>(bitmapRows_), static_cast<std::int16_t>(pictureWidth_), -bitmapRows_,
                bitmapPitch_};
    f.window = {static_cast<std::int16_t>(pictureHeight_), static_cast<std::int16_t>(pictureWidth_),
                -pictureHeight_, pictureWidth_};
    f.shading = static_cast<std::int16_t>(view.shading);
    f.ambient = lighting_.ambient;
    f.bandLength = kBandLength;
    f.bandFirst = kBandFirst;
    f.depthCue = kDepthCue;
    f.grid = hostFlag(view.grid);
    f.gridStepX = f.gridStepY = gridStep();
    f.fill = VOXIRA_TRUE;
    f.outline = hostFlag(view.outline);
    f.background = hostFlag(view.blackBackground);
    f.cull = VOXIRA_TRUE;
    f.cullMode = 0;
    const bool whole = repaintsWindow(view);
    f.lastRight = whole ? w.right : lastRight_;
    f.lastLeft = whole ? w.left : lastLeft_;
    f.lastTop = whole ? w.top : lastTop_;
    f.lastBottom = whole ? w.bottom : lastBottom_;
    f.light = lightRecord(view.light);
    return f;
}

// One call of the record, over the renderer's arrays.
void Renderer::run(FrameCall call, const FrameScalars &f) {
    const std::int16_t count = static_cast<std::int16_t>(vertexCount_);
    switch (call) {
    case FrameCall::CreateBitmapDc:
    case FrameCall::CreateWindowDc: {
        std::uint8_t rgb[768];
        for (int i = 0; i < 256; ++i) {
            rgb[i * 3 + 0] = lighting_.palette[i].r;
            rgb[i * 3 + 1] = lighting_.palette[i].g;
            rgb[i * 3 + 2] = lighting_.palette[i].b;
        }
        if (call == FrameCall::CreateBitmapDc)
            dc_ = voxira_create_bitmap_dc(static_cast<std::int16_t>(bitmapRows_),
                                          static_cast<std::int16_t>(pictureWidth_), -bitmapRows_, bitmapPitch_,
                                          bitmap_.data(), rgb);
        else
            windowDc_ = voxira_create_window_dc(static_cast<std::int16_t>(pictureHeight_),
                                                static_cast<std::int16_t>(pictureWidth_), -pictureHeight_,
                                                pictureWidth_, window_.data(), rgb);
        break;
    }
    case FrameCall::BspRoom:
        CBSPROOM(static_cast<std::int32_t>(polygons_.size()), static_cast<std::int32_t>(vertices_.size()));
        break;
    case FrameCall::BspNodeRoom:
        CBSPNODEROOM(static_cast<std::int32_t>(nodes_.size()));
        break;
    case FrameCall::MakeBspTree:
    case FrameCall::InsertBspTree:
        buildTree(call);
        break;
    case FrameCall::RotateZyx:
        CROTATEZYX(view_.data(), vertices_.data(), cos_.data(), sin_.data(), matrix_, f.angleX, f.angleY, f.angleZ,
                   f.eyeX, f.eyeY, f.eyeZ, count, f.perspective, f.moveX, f.moveY, f.moveZ);
        break;
    case FrameCall::ViewScale:
        CVIEWSCALE(view_.data(), count, f.scale);
        break;
    case FrameCall::PolyMaxMin: {
        // The polygons there are to paint: the tree's, or all of them.
        int candidates = 0;
        if (buildsTree(session_.order))
            for (std::int16_t p : treeList_) candidates_[candidates++] = p;
        else
            for (int p = 0; p < polygonCount_; ++p) candidates_[candidates++] = static_cast<std::int16_t>(p);
        listLast_ = lastIndex(candidates);
        CPOLYMAXMIN(polygons_.data(), view_.data(), candidates_.data(), listLast_);
        break;
    }
    case FrameCall::Clipping:
        std::copy(candidates_.begin(), candidates_.begin() + (listLast_ + 1), clipped_.begin());
        CCLIPPING(polygons_.data(), view_.data(), clipped_.data(), &listLast_, f.viewLeft, f.viewRight, f.viewBottom,
                  f.viewTop);
        break;
    case FrameCall::BackFaceLoop:
        visibleLast_ = -1;
        CBACKFACELOOP(polygons_.data(), view_.data(), clipped_.data(), visible_.data(), &visibleLast_, listLast_,
                      f.cull, f.cullMode);
        break;
    case FrameCall::DepthSort:
        CVIEWPOLYZSORTHEAP(polygons_.data(), visible_.data(), visibleLast_);
        paint_.assign(visible_.begin(), visible_.begin() + (visibleLast_ + 1));
        break;
    case FrameCall::Hidden:
        CHIDDEN(polygons_.data(), view_.data(), visible_.data(), visibleLast_, f.perspective, f.eyeX, f.eyeY, f.eyeZ);
        paint_.assign(visible_.begin(), visible_.begin() + (visibleLast_ + 1));
        break;
    case FrameCall::BspWalk: {
        // The viewer turned back into model space by the transposed rotation, less the
        // move that centres the model.
        const double far = treeBuild_.viewerDistance;
        const double vx = -far * matrix_[6] / 1024.0, vy = far * matrix_[7] / 1024.0,
                     vz = -far * matrix_[8] / 1024.0;
        std::int16_t counter = 0;
        CBSPPOLY(&nodes_[root_], nodes_.data(), polygons_.data(), vertices_.data(), walk_.data(),
                 static_cast<std::int32_t>(std::lround(vx) - f.moveX), static_cast<std::int32_t>(std::lround(vy) - f.moveY),
                 static_cast<std::int32_t>(std::lround(vz) - f.moveZ), &counter);
        // Keep the walk's order, limited to what survived the window and the facing test.
        // The marks are cleared again on the way, so the frame allocates nothing.
        paint_.clear();
        for (int i = 0; i <= visibleLast_; ++i) shown_[visible_[i]] = 1;
        for (int i = 0; i < counter; ++i)
            if (shown_[walk_[i]]) paint_.push_back(walk_[i]);
        for (int i = 0; i <= visibleLast_; ++i) shown_[visible_[i]] = 0;
        break;
    }
    case FrameCall::ConvertScreen:
        CCONVERTSCREEN(view_.data(), points_.data(), count, f.scaleX, f.scaleY, f.viewLeft, f.viewTop);
        break;
    case FrameCall::Refresh:
        CVIEWREFRESHC(polygons_.data(), view_.data(), points_.data(), paint_.data(),
                      lastIndex(static_cast<int>(paint_.size())), f.fill, f.outline, dc_, &f.light, f.viewRight,
                      f.viewLeft, f.ambient, f.bandLength, f.bandFirst, f.bitmap.height, f.bitmap.width,
                      f.bitmap.dibHeight, f.bitmap.pitch, bitmap_.data(), lighting_.shades.data(), f.shading,
                      matrix_, f.background, count, f.viewTop, f.viewBottom, f.offsetX, f.offsetY, f.scaleX,
                      f.scaleY, windowDc_, &lastRight_, &lastLeft_, &lastTop_, &lastBottom_, f.gridStepX,
                      f.gridStepY, f.grid, f.depthCue, lighting_.intensity.data());
        break;
    case FrameCall::DestroyDc: {
        // The device contexts end in the order they were made.
        std::int16_t &dc = destroyed_++ == 0 ? dc_ : windowDc_;
        if (dc) voxira_destroy_dc(dc);
        dc = 0;
        break;
    }
    }
}

void Renderer::render(const ViewOptions &view, Frame &out) {
    // A session framed for no turns in particular frames every frame by its own.
    const Vec3 &a = view.anglesDegrees;
    if (session_.framedTurns.empty() && (a.x != framedFor_.x || a.y != framedFor_.y || a.z != framedFor_.z))
        frameModel(view);
    const FrameScalars f = frameScalars(view);
    lastRight_ = f.lastRight;
    lastLeft_ = f.lastLeft;
    lastTop_ = f.lastTop;
    lastBottom_ = f.lastBottom;
    shownBackground_ = view.blackBackground;
    shownGrid_ = view.grid;
    for (FrameCall c : calls_.frame) run(c, f);

    copyWindowInto(out);
    out.palette = lighting_.palette;
    if (view.backgroundColour) out.palette[view.blackBackground ? kBlack : kWhite] = *view.backgroundColour;
}

}  // namespace voxira::host
