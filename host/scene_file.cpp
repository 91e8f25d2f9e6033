// scene_file.cpp: the inputs of one frame gathered the way the renderer hands them to the
// libraries, and their JSON form for hosts in other languages.
#include "host/scene_file.h"

#include "host/image/output_file.h"
#include "host/palette.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace voxira::host {

namespace {

// ---- JSON ---------------------------------------------------------------------------

class Json {
public:
    // Copies what one frame is drawn from out of a Renderer into a SceneInputs, and writes that as
    // a single JSON object. describeScene() does the copying, sceneJson() walks the copy section
    // by section, and writeScene() puts the text into a file. The sections share one small writer
    // that appends to this string and places the commas itself. It does not check nesting, so each
    // open() needs its matching close(), and each value inside an object must follow a key().
    std::string text;

    // Appends the text unquoted and unescaped, so it suits only literals that are already valid
    // JSON, such as null.
    void raw(const char *s) {
        comma();
        text += s;
    }
    void key(const char *name) {
        comma();
        quoted(name);
        text += ": ";
        // The value that follows belongs to this key, so it must not get a comma in front.
        fresh_ = true;
    }
    void open(char c) {
        comma();
        text += c;
        fresh_ = true;
    }
    void close(char c) {
        text += c;
        // Even an empty list or object counts as an item, so whatever follows it needs a comma.
        fresh_ = false;
    }
    void integer(long long v) {
        comma();
        text += std::to_string(v);
    }
    void boolean(bool v) {
        comma();
        text += v ? "true" : "false";
    }
    // Enough digits to read back as the same value of its own width.
    void real(double v, int digits) {
        comma();
        char buf[40];
        // Pass 17 digits for a double and 9 for a float. The value must be finite: infinity and
        // NaN would print as words that JSON does not have.
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        text += buf;
    }
    void string(const std::string &s) {
        comma();
        quoted(s);
    }
    template <typename T> void integers(const T *values, std::size_t n) {
        open('[');
        for (std::size_t i = 0; i < n; ++i) integer(values[i]);
        close(']');
    }
    template <typename T> void integers(const std::vector<T> &v) { integers(v.data(), v.size()); }
    // For whole numbers only: the value is converted to long long, so a fraction would be lost and
    // a bool comes out as 0 or 1.
    template <typename T> void field(const char *name, T value) {
        key(name);
        integer(value);
    }

private:
    // True when the next item needs no comma before it: at the start, after an opening bracket and
    // after a key.
    bool fresh_ = true;

    // Called before each item and before each opening bracket, but not before a closing one. For a
    // list of 1 and 2, open() sets the flag, 1 goes in bare and clears it, and 2 gets the comma:
    // "[1, 2]".
    void comma() {
        if (!fresh_) text += ", ";
        fresh_ = false;
    }
    void quoted(const std::string &s) {
        text += '"';
        // Read as unsigned so that bytes of 0x80 and up do not turn negative and pass the control
        // character test below; UTF-8 text is copied through unchanged.
        for (unsigned char c : s) {
            if (c == '"' || c == '\\') {
                text += '\\';
                text += static_cast<char>(c);
            } else if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                text += buf;
            } else {
                text += static_cast<char>(c);
            }
        }
        text += '"';
    }
};

// Records the options as the caller gave them, with names for the shading and ordering; the
// numbers derived from them for the libraries are written by view().
void options(Json &j, const SceneInputs &s) {
    const ViewOptions &o = s.options;
    j.key("options");
    j.open('{');
    j.key("size");
    const int size[] = {o.width, o.height};
    j.integers(size, 2);
    j.key("shading");
    j.string(shadingName(o.shading));
    j.key("order");
    j.string(orderName(o.order));
    j.key("outline");
    j.boolean(o.outline);
    j.key("grid");
    j.boolean(o.grid);
    j.key("perspective");
    j.boolean(o.perspective);
    j.key("background");
    j.string(o.blackBackground ? "black" : "white");
    const auto triple = [&](const char *name, Vec3 v) {
        j.key(name);
        j.open('[');
        j.real(v.x, 17);
        j.real(v.y, 17);
        j.real(v.z, 17);
        j.close(']');
    };
    triple("angles", o.anglesDegrees);
    j.key("zoom");
    j.real(o.zoom, 17);
    triple("light", o.light);
    j.close('}');
}

// A flat list of six numbers, the position and then the normal, with no keys; readers depend on
// this order. The light in tables() has the same form.
void vertexRecord(Json &j, const VertexRecord &v) {
    const std::int16_t f[] = {v.x, v.y, v.z, v.nx, v.ny, v.nz};
    j.integers(f, 6);
}

// For both arrays, count is how many records are written and room is how long the array has to be.
// With a count of 100 and room for 150, a reader allocates 150 and fills the first 100.
void records(Json &j, const SceneInputs &s) {
    j.key("vertices");
    j.open('{');
    j.field("count", s.vertexCount);
    j.field("room", s.vertices.size());
    j.key("records");
    j.open('[');
    for (int i = 0; i < s.vertexCount; ++i) vertexRecord(j, s.vertices[i]);
    j.close(']');
    j.close('}');

    j.key("polygons");
    j.open('{');
    j.field("count", s.polygonCount);
    j.field("room", s.polygons.size());
    j.key("records");
    j.open('[');
    for (int i = 0; i < s.polygonCount; ++i) {
        const PolygonRecord &p = s.polygons[i];
        j.open('{');
        j.field("last", p.last);
        j.key("vertex");
        // All seven slots are written, whatever the number of corners, so that every record has
        // the same shape.
        j.integers(p.vertex, 7);
        j.key("hostData");
        j.integers(p.hostData, 4);
        j.field("colour", p.colour);
        j.field("nx", p.nx);
        j.field("ny", p.ny);
        j.field("nz", p.nz);
        j.field("minZ", p.minZ);
        j.field("maxZ", p.maxZ);
        j.field("minX", p.minX);
        j.field("maxX", p.maxX);
        j.field("minY", p.minY);
        j.field("maxY", p.maxY);
        j.field("reverseNormals", p.reverseNormals);
        j.close('}');
    }
    j.close(']');
    j.close('}');
}

void surface(Json &j, const char *name, const SurfaceShape &b) {
    j.key(name);
    j.open('{');
    j.field("height", b.height);
    j.field("width", b.width);
    j.field("dibHeight", b.dibHeight);
    j.field("pitch", b.pitch);
    j.close('}');
}

void view(Json &j, const FrameScalars &s) {
    j.key("view");
    j.open('{');
    j.field("angleX", s.angleX);
    j.field("angleY", s.angleY);
    j.field("angleZ", s.angleZ);
    j.field("eyeX", s.eyeX);
    j.field("eyeY", s.eyeY);
    j.field("eyeZ", s.eyeZ);
    j.field("perspective", s.perspective);
    j.field("moveX", s.moveX);
    j.field("moveY", s.moveY);
    j.field("moveZ", s.moveZ);
    j.field("scale", s.scale);
    j.field("viewLeft", s.viewLeft);
    j.field("viewRight", s.viewRight);
    j.field("viewBottom", s.viewBottom);
    j.field("viewTop", s.viewTop);
    j.field("offsetX", s.offsetX);
    j.field("offsetY", s.offsetY);
    // Nine significant digits read back as the same single-precision value.
    j.key("scaleX");
    // Goes through real() because field() would cut the scale to a whole number.
    j.real(s.scaleX, 9);
    j.key("scaleY");
    j.real(s.scaleY, 9);
    surface(j, "bitmap", s.bitmap);
    surface(j, "window", s.window);
    j.field("shading", s.shading);
    j.field("ambient", s.ambient);
    j.field("bandLength", s.bandLength);
    j.field("bandFirst", s.bandFirst);
    j.field("depthCue", s.depthCue);
    j.field("grid", s.grid);
    j.field("gridStepX", s.gridStepX);
    j.field("gridStepY", s.gridStepY);
    j.field("fill", s.fill);
    j.field("outline", s.outline);
    j.field("background", s.background);
    j.field("cull", s.cull);
    j.field("cullMode", s.cullMode);
    j.field("lastRight", s.lastRight);
    j.field("lastLeft", s.lastLeft);
    j.field("lastTop", s.lastTop);
    j.field("lastBottom", s.lastBottom);
    j.close('}');
}

void tables(Json &j, const SceneInputs &s) {
    j.key("cosTable");
    j.integers(s.cosTable);
    j.key("sinTable");
    j.integers(s.sinTable);
    j.key("palette");
    j.open('[');
    for (const image::Rgb &c : s.palette) {
        // Gathers the three channels into an array so that each colour becomes its own short list.
        const int rgb[] = {c.r, c.g, c.b};
        j.integers(rgb, 3);
    }
    j.close(']');
    j.key("shades");
    j.integers(s.shades);
    j.key("intensity");
    j.integers(s.intensity);
    j.key("light");
    vertexRecord(j, s.view.light);
}

void tree(Json &j, const SceneInputs &s) {
    j.key("tree");
    // The key is present even without a tree, with null as its value, so a reader can test the
    // value rather than look for the key.
    if (!s.tree) {
        j.raw("null");
        return;
    }
    const TreeBuild &t = s.treeBuild;
    j.open('{');
    j.key("build");
    j.string(t.build);
    j.field("polygonRoom", t.polygonRoom);
    j.field("vertexRoom", t.vertexRoom);
    j.key("list");
    j.integers(t.list);
    j.field("listLast", t.listLast);
    j.field("polygonCounter", t.polygonCounter);
    j.field("vertexCounter", t.vertexCounter);
    j.field("nodes", t.nodes);
    j.key("viewerDistance");
    j.real(t.viewerDistance, 17);
    j.close('}');
}

void calls(Json &j, const SceneInputs &s) {
    j.key("calls");
    j.open('{');
    // Writes one stage as a list of exported function names, keeping the sequence in which the
    // renderer lists the calls.
    const auto names = [&](const char *stage, const std::vector<FrameCall> &list) {
        j.key(stage);
        j.open('[');
        for (FrameCall call : list) j.string(exportName(call));
        j.close(']');
    };
    names("setUp", s.calls.setUp);
    names("frame", s.calls.frame);
    names("tearDown", s.calls.tearDown);
    j.close('}');
}

}  // namespace

// The result owns copies of the arrays and tables, so it can be written after the renderer has
// changed. The view scalars are worked out for the options passed in.
SceneInputs describeScene(const Renderer &renderer, const ViewOptions &v, const std::string &model) {
    const PreparedModel &m = renderer.model();
    SceneInputs s;
    s.model = model;
    s.options = v;

    // The model before any cut, in arrays as large as the renderer's.
    s.vertexCount = static_cast<int>(m.vertices.size());
    s.polygonCount = static_cast<int>(m.polygons.size());
    s.vertices = m.vertices;
    // Has to follow the copy, since the assignment sets the length back to the model's own. The
    // added slots are zeroed. The renderer's array must not be shorter than the model's, because
    // records() reads up to the count taken above.
    s.vertices.resize(renderer.viewVertices().size());
    s.polygons = m.polygons;
    s.polygons.resize(renderer.polygons().size());

    s.view = renderer.frameScalars(v);

    const Lighting &lighting = renderer.lighting();
    s.cosTable = renderer.cosTable();
    s.sinTable = renderer.sinTable();
    s.palette = lighting.palette;
    s.shades.assign(lighting.shades.begin(), lighting.shades.end());
    s.intensity.assign(lighting.intensity.begin(), lighting.intensity.end());

    s.calls = renderer.calls();
    // Rests on the ordering in the options passed in, so these must name the one the renderer was
    // set up for.
    s.tree = buildsTree(v.order);
    if (s.tree) s.treeBuild = renderer.treeBuild();
    return s;
}

std::string sceneJson(const SceneInputs &s) {
    Json j;
    j.open('{');
    j.key("format");
    j.string("voxira-scene");
    j.field("version", 1);
    j.key("model");
    j.string(s.model);
    options(j, s);
    records(j, s);
    view(j, s.view);
    tables(j, s);
    tree(j, s);
    calls(j, s);
    j.close('}');
    j.text += '\n';
    // A member of a local object is not moved on return by itself; without the move the whole text
    // would be copied.
    return std::move(j.text);
}

image::WriteResult writeScene(const std::string &path, const SceneInputs &scene) {
    // The text is complete before the output is opened, so a failure while building it leaves the
    // path untouched.
    const std::string text = sceneJson(scene);
    image::OutputFile out(path);
    if (!out.stream()) return {false, out.error()};
    // Cleared so that an old error is not reported as the cause of a short write; if the write
    // sets none, EIO stands in.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out.stream()) != text.size())
        return {false, image::systemReason(errno ? errno : EIO)};
    // Success is reported only after the commit, which can still fail once all the bytes have been
    // written.
    if (!out.commit()) return {false, out.error()};
    return {true, {}};
}

}  // namespace voxira::host
