// gl_frame.h: the peer's frame: the same triangles, view and light drawn through an
// off-screen GL context with fixed-function Gouraud lighting and a depth buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace voxira::peer {

// Everything the peer draws, in the terms of GL's fixed-function pipeline.
struct GlScene {
    int width = 640;
    int height = 480;
    std::vector<float> positions;          // x, y, z per vertex, model units
    std::vector<float> normals;            // unit normal per vertex
    std::vector<std::uint32_t> triangles;  // three vertex numbers per triangle
    float modelview[16] = {};              // model to view, column-major
    // The view volume in view units; the picture's row 0 is the top.
    double left = -1, right = 1, bottom = -1, top = 1, nearZ = 1, farZ = -1;
    float light[4] = {0, 0, 1, 0};         // towards the light, view space, w = 0
    float colour[3] = {0.35f, 0.59f, 0.9f};
    bool clockwiseFront = true;            // front faces turn clockwise on the screen
};

// One GL context over a picture of its own. Not copyable: it owns the context.
class GlFrame {
public:
    GlFrame() = default;
    ~GlFrame();
    GlFrame(const GlFrame &) = delete;
    GlFrame &operator=(const GlFrame &) = delete;

    // Creates the context, uploads the mesh and sets the state; empty on success.
    std::string open(const GlScene &scene);
    // One whole frame: clear colour and depth, set the view, draw, wait until done.
    void draw();
    // A new turn of the model for the frames that follow (column-major, as in GlScene).
    void setModelview(const float modelview[16]);
    // The renderer GL names, e.g. to make sure the intended rasteriser runs.
    std::string renderer() const;
    // One byte per pixel, top row first: 1 where the last frame painted, else 0.
    std::vector<std::uint8_t> coverage() const;
    // Luminance 0..255 per pixel, top row first, of the last frame.
    std::vector<std::uint8_t> luminance() const;

private:
    GlScene scene_;
    void *context_ = nullptr;
    std::vector<std::uint32_t> pixels_;  // RGBA, bottom row first
    unsigned buffers_[2] = {0, 0};
    int indexCount_ = 0;
};

}  // namespace voxira::peer
