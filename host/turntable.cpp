// turntable.cpp: the turn's frames in contiguous runs, one renderer per thread; each
// run first renders the frame before its own, so every frame is compared with the
// one before it and coded in the rectangle that changed, as a single thread would.
#include "host/turntable.h"

#include "voxira/platform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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

ViewOptions frameView(const ViewOptions &base, int frame, int frames) {
    ViewOptions view = base;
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

// Frames coded side by side and kept in order until the file is put together.
class CodedFrames {
public:
    CodedFrames(const image::AnimationFormat &format, int frames, int delay)
        : format_(format), delay_(delay), frames_(static_cast<std::size_t>(frames)) {}
    void code(int i, const Frame &frame, image::PixelRect rect) {
        frames_[static_cast<std::size_t>(i)] = format_.codeFrame(frame.image(), rect, delay_);
    }
    image::WriteResult write(const std::string &path, int width, int height, const image::Palette &palette) {
        const std::unique_ptr<image::AnimationWriter> writer = format_.open(path, width, height, palette, delay_);
        for (const image::CodedFrame &f : frames_)
            if (image::WriteResult r = writer->addCodedFrame(f); !r) return r;
        return writer->finish();
    }

private:
    const image::AnimationFormat &format_;
    int delay_;
    std::vector<image::CodedFrame> frames_;
};

struct Run {
    Renderer *renderer = nullptr;
    int first = 0, last = 0;
    TurntableTimes times;
    int width = 0, height = 0;  // the picture, as its frames came out
    image::Palette palette{};
};

void renderRun(Run &run, const ViewOptions &base, int frames, CodedFrames &coded,
               const std::function<void()> &frameDone) {
    Frame frame;
    std::vector<std::uint8_t> before;  // the frame before, as the window showed it
    const auto render = [&](int i) { run.renderer->render(frameView(base, i, frames), frame); };
    if (run.first > 0) {
        render(run.first - 1);
        before = frame.pixels;
    }
    for (int i = run.first; i < run.last; ++i) {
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
        run.width = frame.width;
        run.height = frame.height;
        run.palette = frame.palette;
        run.times.render += secondsSince(start);
        start = Clock::now();
        coded.code(i, frame, rect);
        run.times.code += secondsSince(start);
        frameDone();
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

    CodedFrames coded(format, frames, settings.delayCentiseconds);
    std::mutex progressLock;
    int done = 0;
    const std::function<void()> frameDone = [&] {
        const std::lock_guard hold(progressLock);
        if (progress) progress(++done, frames);
    };
    {
        std::vector<std::thread> workers;
        for (std::size_t t = 1; t < runs.size(); ++t) {
            try {
                workers.emplace_back([&, t] { renderRun(runs[t], base, frames, coded, frameDone); });
            } catch (const std::system_error &) {  // no thread to spare: this run here
                renderRun(runs[t], base, frames, coded, frameDone);
            }
        }
        renderRun(runs[0], base, frames, coded, frameDone);
        for (std::thread &w : workers) w.join();
    }
    for (const Run &run : runs) {
        result.times.render += run.times.render;
        result.times.code += run.times.code;
    }

    // The picture's size and palette are the session's: every frame has the same.
    const Run &any = runs[0];
    const Clock::time_point start = Clock::now();
    if (image::WriteResult r = coded.write(path, any.width, any.height, any.palette); !r) {
        result.error = r.error;
        result.inOutput = true;
    }
    result.times.write = secondsSince(start);
    return result;
}

}  // namespace voxira::host
