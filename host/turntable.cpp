// turntable.cpp: the turn's frames in contiguous runs, one renderer per thread; each
// run first renders the frame before its own, so every frame is compared with the
// one before it and coded in the rectangle that changed, as a single thread would.
#include "host/turntable.h"

#include "voxira/platform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace voxira::host {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The turns the framing holds, one per frame, where the caller gave them; else a
// step of 360 / frames degrees about the vertical per frame.
ViewOptions frameView(const ViewOptions &base, int frame, int frames) {
    ViewOptions view = base;
    if (base.framedTurns.size() == static_cast<std::size_t>(frames))
        view.anglesDegrees = base.framedTurns[static_cast<std::size_t>(frame)];
    else
        view.anglesDegrees.y = base.anglesDegrees.y + 360.0 * frame / frames;
    return view;
}

// The smallest rectangle within `bound` outside which `before` and `now` (rows of
// `width` bytes) are the same.
image::PixelRect changedRect(const std::uint8_t *before, const std::uint8_t *now, int width, image::PixelRect bound) {
    const auto row = [&](const std::uint8_t *p, int y) { return p + static_cast<std::ptrdiff_t>(y) * width + bound.x; };
    const auto w = static_cast<std::size_t>(bound.w);
    int top = bound.y, bottom = bound.y + bound.h;
    while (top < bottom && std::memcmp(row(before, top), row(now, top), w) == 0) ++top;
    while (bottom > top && std::memcmp(row(before, bottom - 1), row(now, bottom - 1), w) == 0) --bottom;
    if (top == bottom) return {};
    int left = bound.w, right = 0;
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t *a = row(before, y), *b = row(now, y);
        int l = 0;
        while (l < left && a[l] == b[l]) ++l;
        left = std::min(left, l);
        int r = bound.w;
        while (r > right && a[r - 1] == b[r - 1]) --r;
        right = std::max(right, r);
    }
    return {bound.x + left, top, right - left, bottom - top};
}

// The rectangle the last refresh copied into the window: nothing outside it changed.
image::PixelRect lastCopied(const Renderer &renderer, int width, int height) {
    VoxiraRect r{};
    if (!voxira_last_copy_rect(renderer.windowDc(), &r)) return {0, 0, width, height};
    return {r.x, r.y, r.w, r.h};
}

// Frames coded side by side and handed to the writer in order as each is ready, so
// only the frames coded ahead of the writer are held.
class CodedFrames {
public:
    CodedFrames(const image::AnimationFormat &format, int frames, int delay)
        : format_(format), delay_(delay), frames_(static_cast<std::size_t>(frames)),
          ready_(static_cast<std::size_t>(frames), 0) {}
    void code(int i, const Frame &frame, image::PixelRect rect) {
        image::CodedFrame coded = format_.codeFrame(frame.image(), rect, delay_);
        {
            const std::lock_guard hold(lock_);
            frames_[static_cast<std::size_t>(i)] = std::move(coded);
            ready_[static_cast<std::size_t>(i)] = 1;
        }
        changed_.notify_all();
    }
    // Frame i once it is coded; for the writer's thread alone.
    image::CodedFrame take(int i) {
        std::unique_lock hold(lock_);
        changed_.wait(hold, [&] { return ready_[static_cast<std::size_t>(i)] != 0; });
        return std::move(frames_[static_cast<std::size_t>(i)]);
    }
    // The writer has failed: the frames still to come are not wanted.
    void stop() { stopped_ = true; }
    bool stopped() const { return stopped_; }

private:
    const image::AnimationFormat &format_;
    int delay_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<image::CodedFrame> frames_;
    std::vector<char> ready_;
    std::atomic<bool> stopped_{false};
};

struct Run {
    Renderer *renderer = nullptr;
    int first = 0, last = 0;
    TurntableTimes times;
};

void renderRun(Run &run, const ViewOptions &base, int frames, CodedFrames &coded) {
    Frame frame;
    std::vector<std::uint8_t> before;  // the frame before, as the window showed it
    const auto render = [&](int i) { run.renderer->render(frameView(base, i, frames), frame); };
    if (run.first > 0) {
        render(run.first - 1);
        before = frame.pixels;
    }
    for (int i = run.first; i < run.last && !coded.stopped(); ++i) {
        Clock::time_point start = Clock::now();
        render(i);
        image::PixelRect rect{0, 0, frame.width, frame.height};
        if (i > 0) {
            rect = changedRect(before.data(), frame.pixels.data(), frame.width,
                               lastCopied(*run.renderer, frame.width, frame.height));
            for (int y = rect.y; y < rect.y + rect.h; ++y) {
                const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                                       static_cast<std::size_t>(rect.x);
                std::memcpy(before.data() + at, frame.pixels.data() + at, static_cast<std::size_t>(rect.w));
            }
        } else {
            before = frame.pixels;
        }
        run.times.render += secondsSince(start);
        start = Clock::now();
        coded.code(i, frame, rect);
        run.times.code += secondsSince(start);
    }
}

}  // namespace

TurntableResult writeTurntable(Renderer &renderer, const ViewOptions &base, const std::string &path,
                               const image::AnimationFormat &format, const TurntableSettings &settings,
                               const std::function<void(int, int)> &progress) {
    TurntableResult result;
    const int frames = settings.frames;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int threads = std::clamp(static_cast<int>(settings.threads ? settings.threads : cores), 1, frames);

    // The other renderers are set up one after another: a BSP build declares its room
    // for the whole library.
    std::vector<std::unique_ptr<Renderer>> own;
    std::vector<Run> runs(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) {
        Run &run = runs[static_cast<std::size_t>(t)];
        run.first = static_cast<int>(static_cast<long long>(frames) * t / threads);
        run.last = static_cast<int>(static_cast<long long>(frames) * (t + 1) / threads);
        if (t == 0) {
            run.renderer = &renderer;
            continue;
        }
        own.push_back(std::make_unique<Renderer>(renderer.model(), base));
        if (std::string why = own.back()->setUp(); !why.empty()) {
            result.error = why;
            return result;
        }
        run.renderer = own.back().get();
    }

    // The writer opens before the first frame is coded, with the session's picture size
    // and palette (every frame has the same), and takes the frames in order as they come.
    Frame first;
    renderer.render(frameView(base, 0, frames), first);
    const std::unique_ptr<image::AnimationWriter> writer =
        format.open(path, first.width, first.height, first.palette, settings.delayCentiseconds);
    CodedFrames coded(format, frames, settings.delayCentiseconds);
    std::vector<std::thread> workers;
    for (Run &run : runs) {
        try {
            workers.emplace_back([one = &run, &base, frames, &coded] { renderRun(*one, base, frames, coded); });
        } catch (const std::system_error &) {  // no thread to spare: this run here
            renderRun(run, base, frames, coded);
        }
    }
    double writing = 0;
    for (int i = 0; i < frames; ++i) {
        const image::CodedFrame frame = coded.take(i);
        const Clock::time_point start = Clock::now();
        if (image::WriteResult r = writer->addCodedFrame(frame); !r) {
            result.error = r.error;
            coded.stop();
            break;
        }
        writing += secondsSince(start);
        if (progress) progress(i + 1, frames);
    }
    for (std::thread &w : workers) w.join();
    for (const Run &run : runs) {
        result.times.render += run.times.render;
        result.times.code += run.times.code;
    }
    const Clock::time_point start = Clock::now();
    if (image::WriteResult r = result.error.empty() ? writer->finish() : image::WriteResult{}; !r && result.error.empty())
        result.error = r.error;
    result.times.write = writing + secondsSince(start);
    result.inOutput = !result.error.empty();
    return result;
}

}  // namespace voxira::host
