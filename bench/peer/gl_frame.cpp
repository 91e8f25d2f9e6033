// gl_frame.cpp: the peer's frame through an off-screen GL context.
#include "bench/peer/gl_frame.h"

#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

namespace voxira::peer {

namespace {

OSMesaContext asContext(void *p) { return static_cast<OSMesaContext>(p); }

// Rec. 601 weights, in 8-bit fixed point.
std::uint8_t luma(const std::uint8_t *rgba) {
    return static_cast<std::uint8_t>((77 * rgba[0] + 150 * rgba[1] + 29 * rgba[2]) >> 8);
}

}  // namespace

GlFrame::~GlFrame() {
    if (context_) {
        if (buffers_[0]) glDeleteBuffers(2, buffers_);
        OSMesaDestroyContext(asContext(context_));
    }
}

std::string GlFrame::open(const GlScene &scene) {
    scene_ = scene;
    // 8 bits per channel and a 24-bit depth buffer: what a user of this API would ask
    // for to draw a lit mesh correctly without sorting it.
    const int attributes[] = {OSMESA_FORMAT,     OSMESA_RGBA, OSMESA_DEPTH_BITS, 24,
                              OSMESA_STENCIL_BITS, 0,         OSMESA_ACCUM_BITS, 0,
                              OSMESA_PROFILE,    OSMESA_COMPAT_PROFILE, 0};
    OSMesaContext context = OSMesaCreateContextAttribs(attributes, nullptr);
    if (!context) context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    if (!context) return "OSMesa could not create a context";
    context_ = context;
    pixels_.assign(static_cast<std::size_t>(scene_.width) * scene_.height, 0);
    if (!OSMesaMakeCurrent(context, pixels_.data(), GL_UNSIGNED_BYTE, scene_.width, scene_.height))
        return "OSMesa could not bind the picture to its context";

    // The mesh lives in buffer objects, uploaded once, as a user of a static mesh would.
    glGenBuffers(2, buffers_);
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
    const std::size_t floats = scene_.positions.size();
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(2 * floats * sizeof(float)), nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(floats * sizeof(float)), scene_.positions.data());
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(floats * sizeof(float)),
                    static_cast<GLsizeiptr>(floats * sizeof(float)), scene_.normals.data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(scene_.triangles.size() * sizeof(std::uint32_t)),
                 scene_.triangles.data(), GL_STATIC_DRAW);
    indexCount_ = static_cast<int>(scene_.triangles.size());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glNormalPointer(GL_FLOAT, 0, reinterpret_cast<const void *>(floats * sizeof(float)));

    glViewport(0, 0, scene_.width, scene_.height);
    glClearColor(0, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(scene_.clockwiseFront ? GL_CW : GL_CCW);
    glShadeModel(GL_SMOOTH);

    // One directional light, diffuse with a little ambient, no highlight: the
    // response of our Gouraud pass, per vertex and interpolated across the face.
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_POSITION, scene_.light);  // given in view space
    const float white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1}, faint[4] = {0.2f, 0.2f, 0.2f, 1};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, faint);
    const float colour[4] = {scene_.colour[0], scene_.colour[1], scene_.colour[2], 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);

    if (glGetError() != GL_NO_ERROR) return "the GL state could not be set up";
    return {};
}

void GlFrame::draw() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The view is set every frame, as an interactive viewer turning the model would.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(scene_.left, scene_.right, scene_.bottom, scene_.top, scene_.nearZ, scene_.farZ);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(scene_.modelview);
    glDrawElements(GL_TRIANGLES, indexCount_, GL_UNSIGNED_INT, nullptr);
    // The frame counts only once the pixels are really in the picture.
    glFinish();
}

void GlFrame::setModelview(const float modelview[16]) {
    std::copy(modelview, modelview + 16, scene_.modelview);
}

std::string GlFrame::renderer() const {
    const auto *name = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    return name ? name : "";
}

std::vector<std::uint8_t> GlFrame::coverage() const {
    std::vector<std::uint8_t> lum = luminance();
    for (std::uint8_t &v : lum) v = v != 0;
    return lum;
}

std::vector<std::uint8_t> GlFrame::luminance() const {
    const int w = scene_.width, h = scene_.height;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const std::uint8_t *>(pixels_.data() + static_cast<std::size_t>(h - 1 - y) * w);
        for (int x = 0; x < w; ++x) out[static_cast<std::size_t>(y) * w + x] = luma(row + 4 * x);
    }
    return out;
}

}  // namespace voxira::peer
