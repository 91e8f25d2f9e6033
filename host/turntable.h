// turntable.h: a full turn of a model about the vertical axis, rendered on every core
// and written as an animation, the same file whatever the number of threads.
#pragma once

#include "host/frame.h"
#include "host/image/formats.h"

#include <functional>
#include <string>

namespace voxira::host {

struct TurntableSettings {
    int frames = 36;
    int delayCentiseconds = 8;
    unsigned threads = 0;  // renderers side by side; 0 for one per processor
};

// Seconds spent, summed over the threads.
struct TurntableTimes {
    double render = 0;  // the frames through the libraries, the changed rectangles found
    double code = 0;    // the changed rectangles compressed
    double write = 0;   // the file put together and written (one thread)
};

struct TurntableResult {
    std::string error;     // empty on success
    bool inOutput = false; // the error is the output file's (else setting up a renderer's)
    TurntableTimes times;
};

// Frame i is `base` at the turns of base.framedTurns[i] when it holds one per frame,
// else turned by 360 i / frames degrees more about y, rendered by
// `renderer` (set up) or, for the other threads, by renderers of their own over its
// model. Each frame is coded only in the rectangle where it differs from the frame
// before, by `format`'s codeFrame, and the frames are written in order by its writer.
// `progress(done, total)` is called as frames are coded, one call at a time.
TurntableResult writeTurntable(Renderer &renderer, const ViewOptions &base, const std::string &path,
                               const image::AnimationFormat &format, const TurntableSettings &settings,
                               const std::function<void(int, int)> &progress);

}  // namespace voxira::host
