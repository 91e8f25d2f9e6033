// frame.h: one frame of a prepared model through the libraries, from the turn of the
// vertices to the copy into the window surface, with the chosen ordering.
#pragma once

#include "host/camera.h"
#include "host/frame_record.h"
#include "host/image/png.h"
#include "host/mesh.h"
#include "host/palette.h"
#include "host/prepare.h"
#include "host/splitter_order.h"
#include "host/arguments.h"
#include "host/modes.h"
#include "voxira/voxira1.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace voxira::host {

struct ViewOptions {
    int width = 640;
    int height = 480;
    Shading shading = Shading::Gouraud;
    Order order = Order::Depth;
    bool outline = false;
    bool grid = false;
    bool perspective = false;
    bool blackBackground = true;
    // Turns about x, then y, then z: 20 degrees above the front, a third of the way to
    // the left side (a y turn after the x turn keeps the camera's height).
    Vec3 anglesDegrees{kDefaultOrbit.elevation, kDefaultOrbit.yaw, 0};
    double zoom = 1.0;               // relative to the framing
    Vec3 light{-1, 1, -2};           // towards the light in view space: x right, y up, z away
    double ambient = kDefaultAmbient;  // share of its colour a face keeps without light, 0..1
    // Shown where the picture is cleared, in place of black (or white); the clear itself
    // still matches the palette's black or white entry.
    std::optional<image::Rgb> backgroundColour;
    std::optional<UpAxis> up;        // the model's up axis in place of what its file says
    // The framing: the model, as these turns show it, spans `fill` of the picture's
    // limiting side, centred. When empty, every frame is framed by its own turns.
    double fill = 0.9;
    std::vector<Vec3> framedTurns;
};

// The limits of the options themselves; empty when they are usable, else the reason.
std::string checkViewOptions(const ViewOptions &view);

// The perspective eye stands this many model radii before the centre.
inline constexpr int kEyeDistance = 5;

// The window surface after a frame: top-down rows of `width` bytes and the palette.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    image::Palette palette{};
    image::PaletteImage image() const { return {width, height, width, pixels.data(), &palette}; }
};

// The view window in view units and its pixel scale (pixels are square).
struct ViewWindow {
    std::int16_t left = 0, right = 0, bottom = 0, top = 0;
    float scale = 1;
};

// Owns the host arrays of one model for the life of a session: the model with room for
// the cuts of a BSP build, the view array, the screen points, the lists, the bitmap and
// the window surface with their device contexts, and the dirty box between frames.
class Renderer {
public:
    // `size`, `order`, `perspective` and `zoom` of `view` are fixed for the session.
    Renderer(PreparedModel model, const ViewOptions &view);
    ~Renderer();
    Renderer(const Renderer &) = delete;
    Renderer &operator=(const Renderer &) = delete;

    // The set-up calls: device contexts and, for the BSP orderings, the tree; empty on
    // success.
    std::string setUp();
    // Renders one frame into the window surface and copies it to `out`. A Frame handed
    // back as the last render left it is only brought up to date (what the refresh
    // copied): its pixels must not have been changed in between.
    void render(const ViewOptions &view, Frame &out);

    // The calls of the session, in the order they are made.
    const FrameCalls &calls() const { return calls_; }
    // The scalars the next frame of `view` hands the exports.
    FrameScalars frameScalars(const ViewOptions &view) const;

    const PreparedModel &model() const { return model_; }
    // What the frames hand the exports besides the model arrays.
    const std::vector<std::int32_t> &cosTable() const { return cos_; }
    const std::vector<std::int32_t> &sinTable() const { return sin_; }
    const Lighting &lighting() const { return lighting_; }
    std::int16_t gridStep() const { return static_cast<std::int16_t>(std::max(1, model_.radius / 4)); }
    // The tree's build as it was handed over (empty for the other orderings).
    const TreeBuild &treeBuild() const { return treeBuild_; }
    int treePolygons() const { return static_cast<int>(treeList_.size()); }
    int cutsMade() const { return cuts_; }
    // The orders tried for the tree's splitters, and the one kept.
    const SplitterChoice &splitterChoice() const { return splitters_; }
    // The view array and visible list of the last frame (for tests and audits).
    const std::vector<VertexRecord> &viewVertices() const { return view_; }
    const std::vector<PolygonRecord> &polygons() const { return polygons_; }
    const std::vector<ScreenPoint> &screenPoints() const { return points_; }
    const std::vector<std::int16_t> &paintList() const { return paint_; }
    // How the frames fit the model to the picture: the zoom handed over (the view's zoom
    // times the framing's) and the move, in model units, that centres the framed model
    // for the turns `anglesDegrees`.
    std::int32_t viewScale() const { return zoomScale(session_.zoom * framing_); }
    double framing() const { return framing_; }
    VertexRecord moveFor(Vec3 anglesDegrees) const;
    // The eye's view z when projecting, 0 for a parallel view (for depth references).
    std::int16_t eyeZ() const { return session_.perspective ? eyeZ_ : 0; }
    // The window surface's device context: a viewer asks it which rectangle the last
    // refresh copied, and uploads only that.
    std::int16_t windowDc() const { return windowDc_; }

private:
    std::string buildTree(FrameCall build);
    void run(FrameCall call, const FrameScalars &f);
    bool repaintsWindow(const ViewOptions &view) const;
    void frameModel(const ViewOptions &view);
    void copyWindowInto(Frame &out);

    PreparedModel model_;
    ViewOptions session_;
    FrameCalls calls_;
    Lighting lighting_;
    std::vector<std::int32_t> cos_, sin_;
    std::vector<VertexRecord> vertices_;   // model array, with room for cuts
    std::vector<PolygonRecord> polygons_;  // with room for cuts
    std::vector<VertexRecord> view_;
    std::vector<ScreenPoint> points_;
    int vertexCount_ = 0;
    int polygonCount_ = 0;
    std::vector<std::int16_t> candidates_, clipped_, visible_, walk_, paint_;
    std::int16_t listLast_ = -1, visibleLast_ = -1;
    std::int32_t matrix_[9] = {};
    std::vector<BspNodeRecord> nodes_;
    TreeBuild treeBuild_;
    std::vector<std::int16_t> treeList_;
    std::vector<char> shown_;  // a BSP frame's marks of the visible polygons, all 0 between frames
    std::int16_t root_ = NoNode;
    int cuts_ = 0;
    SplitterChoice splitters_;

    int pictureWidth_ = 0, pictureHeight_ = 0;
    int bitmapRows_ = 0, bitmapPitch_ = 0;
    std::vector<std::uint8_t> bitmap_, window_;
    std::int16_t dc_ = 0, windowDc_ = 0;
    int destroyed_ = 0;  // device contexts ended so far, in the order they were made
    ViewWindow viewWindow_;
    std::int16_t eyeZ_ = 0;
    double framing_ = 1.0;        // magnification that makes the model fill the picture
    Vec3 framedFor_{};            // the turns the framing was found for, when frames frame themselves
    double centreX_ = 0, centreY_ = 0;  // the framed model's centre in view units, unmagnified
    std::int16_t lastRight_ = 0, lastLeft_ = 0, lastTop_ = 0, lastBottom_ = 0;
    int shownBackground_ = -1, shownGrid_ = -1;  // what the window shows; -1 before the first frame
    const Frame *lastOut_ = nullptr;                // the Frame the last render filled, and its pixels
    const std::uint8_t *lastOutPixels_ = nullptr;
};

}  // namespace voxira::host
