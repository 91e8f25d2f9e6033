// worker.h: the peer runs in a child process of its own per thread setting, because
// the rasteriser reads its thread count from the environment once, when it starts.
#pragma once

#include "bench/peer/gl_frame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace voxira::peer {

// Each side draws this many frames untimed before every timed run: the first frames
// after the other side has run find the caches full of the other's data, a cost of
// taking turns that neither side pays when it draws on its own.
inline constexpr int kUntimedFrames = 2;

// The parent's end of one child. The child sits blocked on its pipe between
// requests, so only one side draws at a time and the two interleave cleanly.
class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    // Forks the child, which sets LP_NUM_THREADS to `threads` (or leaves the
    // rasteriser its default when empty), opens its frame over `scene` and draws one
    // frame to settle its code generation. Empty on success, else the reason.
    std::string start(const GlScene &scene, std::optional<int> threads);
    // Draws kUntimedFrames frames, then `frames` more and returns the seconds those
    // took, or nothing when the child is gone.
    std::optional<double> run(int frames);
    // The last frame's luminance, `pixels` bytes, top row first; empty when the child
    // is gone.
    std::vector<std::uint8_t> luminance(std::size_t pixels);
    const std::string &renderer() const { return renderer_; }

private:
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
    std::string renderer_;
};

}  // namespace voxira::peer
