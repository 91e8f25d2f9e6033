// viewer.h: the interactive viewer: a window that shows the window surface of a
// session, turned by the mouse, with keys for the modes, and a scripted input replay.
#pragma once

#include "host/frame.h"
#include "host/mesh.h"

#include <string>
#include <vector>

namespace voxira::host {

// One step of a scripted session, replayed as the window system's own events:
//   key:K        press and release key K (1-4, o, l, g, p, b, space, escape)
//   drag:DX:DY   drag with the left button from the middle of the window by DX, DY pixels
//   wheel:N      turn the wheel N notches (negative: towards the user, zooming out)
//   wait:MS      let MS milliseconds pass before the next step
//   shot:FILE    save the window's pixels as they are shown to FILE (PNG), and print
//                the `voxira render` options that give the same picture
//   quit         close the window
struct ScriptStep {
    enum class Kind { Key, Drag, Wheel, Wait, Shot, Quit };
    Kind kind = Kind::Quit;
    int key = 0;  // the key as a character: '1'..'4', 'o', 'l', 'g', 'p', 'b', ' ', 27 for escape
    int dx = 0, dy = 0;
    std::string file;
};

struct Script {
    std::vector<ScriptStep> steps;
    std::string error;  // empty when every step was understood
};

// Steps apart by commas, e.g. "key:2,drag:40:0,wheel:1,wait:100,shot:a.png,quit".
Script parseScript(const std::string &text);

// What an input does to the view. Turning and the light are plain changes of the
// frame; the ordering, the projection and the zoom are fixed for a session, so a
// change of them opens a new one.
enum class Change { None, Frame, Session };
Change applyKey(ViewOptions &view, int key);
Change applyDrag(ViewOptions &view, int dx, int dy);  // half a degree per pixel
Change applyWheel(ViewOptions &view, int notches);    // a quarter more or less per notch

// The options of `voxira render` that give the picture of `view`.
std::string renderArguments(const ViewOptions &view);

struct ViewerOptions {
    std::string subject;  // for the title and messages: the file name, or "default scene"
    Script script;
    std::string screenshot;  // when set, the window as last shown is saved there on closing
};

// Opens the window and runs until it is closed; returns the program's exit status.
// Failures are one line on standard error (`printError`) and status 1, the window
// given back first.
int runViewer(const SourceMesh &mesh, const ViewOptions &view, const ViewerOptions &options);

}  // namespace voxira::host
