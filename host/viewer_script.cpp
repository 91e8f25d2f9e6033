// viewer_script.cpp: the viewer's inputs as changes of the view, the scripted input
// steps, and the render options that reproduce a view.
#include "host/viewer.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace voxira::host {

namespace {

// Turns viewer input into edits of a ViewOptions and writes those options back out as command-line
// text. A script is split at commas into steps, and each step at colons into fields, giving either
// a full list of typed steps or an error with no steps. The apply functions edit the view in place
// and return a Change, by which the caller learns whether nothing, the frame or the session is
// affected. They keep no state of their own, so the view passed in carries everything from one
// input to the next.
constexpr double kDegreesPerPixel = 0.5;
constexpr double kZoomPerNotch = 1.25;
constexpr int kEscape = 27;

// Succeeds only if the number uses up the whole text: "12" and "-5" pass, while "", "12x", "+5"
// and values outside int fail.
bool toInt(const std::string &text, int &out) {
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

std::vector<std::string> split(const std::string &text, char by) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, by)) parts.push_back(part);
    // getline yields no empty last part after a trailing separator, so it is added here: "key:"
    // gives "key" and "", and the field count stays honest. Empty text gives no parts.
    if (!text.empty() && text.back() == by) parts.emplace_back();
    return parts;
}

bool keyFromName(const std::string &name, int &key) {
    if (name == "escape") key = kEscape;
    else if (name == "space") key = ' ';
    else if (name.size() == 1 && std::string("1234olgpb").find(name[0]) != std::string::npos) key = name[0];
    else return false;
    return true;
}

// Shortest text that reads back as the same double.
std::string number(double v) {
    // The shortest form of a double takes at most 24 characters, so 32 are enough.
    char buf[32];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc() ? ptr : buf);
}

}  // namespace

Script parseScript(const std::string &text) {
    Script script;
    int index = 0;
    for (const std::string &step : split(text, ',')) {
        ++index;
        const std::vector<std::string> f = split(step, ':');
        // An empty step splits into no fields, so f[0] would be out of range; the empty step
        // itself then serves as the verb and matches nothing.
        const std::string &verb = f.empty() ? step : f[0];
        ScriptStep s;
        bool ok = true;
        if (verb == "key" && f.size() == 2) {
            s.kind = ScriptStep::Kind::Key;
            ok = keyFromName(f[1], s.key);
        } else if (verb == "drag" && f.size() == 3) {
            s.kind = ScriptStep::Kind::Drag;
            ok = toInt(f[1], s.dx) && toInt(f[2], s.dy) && std::abs(s.dx) <= 10000 && std::abs(s.dy) <= 10000;
        } else if (verb == "wheel" && f.size() == 2) {
            s.kind = ScriptStep::Kind::Wheel;
            // The notch count travels in dx, as do the milliseconds of a wait below.
            ok = toInt(f[1], s.dx) && std::abs(s.dx) <= 100;
        } else if (verb == "wait" && f.size() == 2) {
            s.kind = ScriptStep::Kind::Wait;
            ok = toInt(f[1], s.dx) && s.dx >= 0 && s.dx <= 600000;
        } else if (verb == "shot" && step.size() > 5 && step.compare(0, 5, "shot:") == 0) {
            s.kind = ScriptStep::Kind::Shot;
            // Taken from the whole step, not from f[1]: "shot:a:b" names "a:b". A comma still ends
            // the name, because the steps were split first.
            s.file = step.substr(5);  // file names may hold colons
        } else if (verb == "quit" && f.size() == 1) {
            s.kind = ScriptStep::Kind::Quit;
        } else {
            ok = false;
        }
        if (!ok) {
            script.error = "step " + std::to_string(index) + " '" + step +
                           "' is not one of key:K, drag:DX:DY, wheel:N, wait:MS, shot:FILE, quit";
            // Drops the steps already parsed, so a script with an error never runs in part.
            script.steps.clear();
            return script;
        }
        script.steps.push_back(s);
    }
    return script;
}

Change applyKey(ViewOptions &v, int key) {
    switch (key) {
    case '1': case '2': case '3': case '4': {
        // The digit's value is the enumerator's value: '3' becomes 3.
        const auto shading = static_cast<Shading>(key - '0');
        if (v.shading == shading) return Change::None;
        v.shading = shading;
        return Change::Frame;
    }
    case 'o':
        // Cycles Depth, Hidden, Bsp, BspInsert and back to Depth.
        v.order = v.order == Order::Depth    ? Order::Hidden
                  : v.order == Order::Hidden ? Order::Bsp
                  : v.order == Order::Bsp    ? Order::BspInsert
                                             : Order::Depth;
        return Change::Session;
    case 'l': v.outline = !v.outline; return Change::Frame;
    case 'g': v.grid = !v.grid; return Change::Frame;
    case 'b': v.blackBackground = !v.blackBackground; return Change::Frame;
    case 'p': v.perspective = !v.perspective; return Change::Session;
    default: return Change::None;
    }
}

Change applyDrag(ViewOptions &v, int dx, int dy) {
    if (dx == 0 && dy == 0) return Change::None;
    // Angles stay within a turn either way so that long sessions keep their precision.
    v.anglesDegrees.y = std::fmod(v.anglesDegrees.y + dx * kDegreesPerPixel, 360.0);
    v.anglesDegrees.x = std::fmod(v.anglesDegrees.x + dy * kDegreesPerPixel, 360.0);
    return Change::Frame;
}

Change applyWheel(ViewOptions &v, int notches) {
    if (notches == 0) return Change::None;
    // The zoom is tried on a copy, so a rejected value leaves the view untouched. Two notches
    // multiply it by 1.5625, minus one by 0.8; a step past a limit is dropped whole, not clamped.
    ViewOptions next = v;
    next.zoom = v.zoom * std::pow(kZoomPerNotch, notches);
    // Past the limits the zoom stops at the last usable value.
    if (!checkViewOptions(next).empty()) return Change::None;
    v = next;
    return Change::Session;
}

std::string renderArguments(const ViewOptions &v) {
    std::string s = "--size " + std::to_string(v.width) + "x" + std::to_string(v.height) + " --shading " +
                    shadingName(v.shading) + " --order " + orderName(v.order);
    if (v.outline) s += " --outline";
    if (v.grid) s += " --grid";
    if (v.perspective) s += " --perspective";
    s += std::string(" --background ") + (v.blackBackground ? "black" : "white");
    // The equals sign keeps a value that starts with a minus, such as -30,0,0, attached to its
    // option.
    s += " --angles=" + number(v.anglesDegrees.x) + "," + number(v.anglesDegrees.y) + "," + number(v.anglesDegrees.z);
    s += " --zoom " + number(v.zoom);
    s += " --light=" + number(v.light.x) + "," + number(v.light.y) + "," + number(v.light.z);
    return s;
}

}  // namespace voxira::host
