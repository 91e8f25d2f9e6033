// turntable.cpp: the turn's frames in contiguous runs, one renderer per thread. Each
// frame is compared with the one before it and coded in the rectangle that changed, as
// a single thread would; a run's first frame waits for the run before to hand over its
// last, so no frame is rendered twice.
#include "host/turntable.h"

#include "host/image/gif.h"
#include "host/image/gif_lzw.h"
#include "voxira/platform.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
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

std::uint64_t word(const std::uint8_t *p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The first of the `n` bytes where `a` and `b` differ, or n; eight at a time
// (little-endian: the lowest differing bit is in the first differing byte).
int firstDifference(const std::uint8_t *a, const std::uint8_t *b, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8)
        if (const std::uint64_t d = word(a + i) ^ word(b + i)) return i + std::countr_zero(d) / 8;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// One past the last of bytes [from, n) where `a` and `b` differ, or `from`.
int endOfDifference(const std::uint8_t *a, const std::uint8_t *b, int from, int n) {
    int i = n;
    for (; i - 8 >= from; i -= 8)
        if (const std::uint64_t d = word(a + i - 8) ^ word(b + i - 8)) return i - std::countl_zero(d) / 8;
    while (i > from && a[i - 1] == b[i - 1]) --i;
    return i;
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
        left = std::min(left, firstDifference(a, b, left));
        right = std::max(right, endOfDifference(a, b, right, bound.w));
    }
    return {bound.x + left, top, right - left, bottom - top};
}

// The rectangle the last refresh copied into the window: nothing outside it changed.
image::PixelRect lastCopied(const Renderer &renderer, int width, int height) {
    VoxiraRect r{};
    if (!voxira_last_copy_rect(renderer.windowDc(), &r)) return {0, 0, width, height};
    return {r.x, r.y, r.w, r.h};
}

// The picture every frame shares, as frame 0 showed it: the writer opens with it.
struct Canvas {
    int width = 0, height = 0;
    image::Palette palette{};
};

// Frames coded side by side and handed to the writer in order as each is ready, so
// only the frames coded ahead of the writer are held; and the last frame of each run,
// handed to the run after it.
class CodedFrames {
public:
    CodedFrames(const image::AnimationFormat &format, int frames, int runs, int delay)
        : format_(format), delay_(delay), frames_(static_cast<std::size_t>(frames)),
          ready_(static_cast<std::size_t>(frames), 0), lastFrames_(static_cast<std::size_t>(runs)),
          handed_(static_cast<std::size_t>(runs), 0) {}

    void code(int i, const image::PaletteImage &picture, image::PixelRect rect) {
        image::CodedFrame coded = format_.codeFrame(picture, rect, delay_);
        {
            const std::lock_guard hold(lock_);
            if (i == 0) canvas_ = {picture.width, picture.height, *picture.palette};
            frames_[static_cast<std::size_t>(i)] = std::move(coded);
            ready_[static_cast<std::size_t>(i)] = 1;
        }
        changed_.notify_all();
    }
    // Frame i once it is coded, or nothing once the turn has stopped; for the writer's
    // thread alone.
    std::optional<image::CodedFrame> take(int i) {
        std::unique_lock hold(lock_);
        changed_.wait(hold, [&] { return ready_[static_cast<std::size_t>(i)] != 0 || stopped_; });
        if (!ready_[static_cast<std::size_t>(i)]) return std::nullopt;
        return std::move(frames_[static_cast<std::size_t>(i)]);
    }
    // Known once frame 0 has been taken.
    const Canvas &canvas() const { return canvas_; }

    void handOver(int run, std::vector<std::uint8_t> last) {
        {
            const std::lock_guard hold(lock_);
            lastFrames_[static_cast<std::size_t>(run)] = std::move(last);
            handed_[static_cast<std::size_t>(run)] = 1;
        }
        changed_.notify_all();
    }
    // The last frame of `run` once it is handed over, or null once the turn has stopped.
    const std::vector<std::uint8_t> *handedOver(int run) {
        std::unique_lock hold(lock_);
        changed_.wait(hold, [&] { return handed_[static_cast<std::size_t>(run)] != 0 || stopped_; });
        return handed_[static_cast<std::size_t>(run)] ? &lastFrames_[static_cast<std::size_t>(run)] : nullptr;
    }

    // The frames still to come are not wanted: the writer has failed, or a renderer
    // could not be set up (`why`).
    void stop(const std::string &why = {}) {
        {
            const std::lock_guard hold(lock_);
            if (failure_.empty()) failure_ = why;
            stopped_ = true;
        }
        changed_.notify_all();
    }
    bool stopped() {
        const std::lock_guard hold(lock_);
        return stopped_;
    }
    std::string failure() {
        const std::lock_guard hold(lock_);
        return failure_;
    }

private:
    const image::AnimationFormat &format_;
    int delay_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<image::CodedFrame> frames_;
    std::vector<char> ready_;
    std::vector<std::vector<std::uint8_t>> lastFrames_;
    std::vector<char> handed_;
    Canvas canvas_;
    bool stopped_ = false;
    std::string failure_;
};

struct Run {
    int index = 0;
    int first = 0, last = 0;
    Renderer *renderer = nullptr;     // the session's, or `own`
    std::unique_ptr<Renderer> own;
    TurntableTimes times;
};

// What every run shares. Renderers are set up one at a time; where the order builds a
// tree, whose build declares its room for the whole library, no frame is rendered until
// every renderer is set up.
struct TurnWork {
    const Renderer &session;
    const ViewOptions &base;
    int frames;
    int runs;
    CodedFrames &coded;
    bool codesGif;
    std::mutex setUpLock;
    std::condition_variable setUpDone;
    int setUpsToCome;  // counted only where frames wait for them
};

void setUpRenderer(Run &run, TurnWork &work) {
    run.own = std::make_unique<Renderer>(work.session.model(), work.base);
    std::string why;
    {
        const std::lock_guard hold(work.setUpLock);
        why = run.own->setUp();
        if (why.empty()) run.renderer = run.own.get();
        --work.setUpsToCome;
    }
    work.setUpDone.notify_all();
    if (!why.empty()) work.coded.stop(why);
}

void renderRun(Run &run, TurnWork &work) {
    // The coder's tables are taken and written now, while renderers are set up one at a
    // time, rather than page by page inside the first frame's coding.
    if (work.codesGif) image::prepareGifImageData(work.base.width, work.base.height);
    if (!run.renderer && !run.own) setUpRenderer(run, work);
    {
        std::unique_lock hold(work.setUpLock);
        work.setUpDone.wait(hold, [&] { return work.setUpsToCome <= 0; });
    }
    if (!run.renderer) return;
    Frame frame;
    std::vector<std::uint8_t> before;   // the frame before, as the window showed it
    std::vector<std::uint8_t> opening;  // the run's first frame, coded once the run before hands over
    for (int i = run.first; i < run.last && !work.coded.stopped(); ++i) {
        Clock::time_point start = Clock::now();
        run.renderer->render(frameView(work.base, i, work.frames), frame);
        image::PixelRect rect{0, 0, frame.width, frame.height};
        if (i == run.first) {
            before = frame.pixels;
            if (i > 0) opening = frame.pixels;
        } else {
            rect = changedRect(before.data(), frame.pixels.data(), frame.width,
                               lastCopied(*run.renderer, frame.width, frame.height));
            for (int y = rect.y; y < rect.y + rect.h; ++y) {
                const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                                       static_cast<std::size_t>(rect.x);
                std::memcpy(before.data() + at, frame.pixels.data() + at, static_cast<std::size_t>(rect.w));
            }
        }
        if (i == run.last - 1 && run.index + 1 < work.runs) work.coded.handOver(run.index, std::move(before));
        run.times.render += secondsSince(start);
        if (i == run.first && i > 0) continue;
        start = Clock::now();
        work.coded.code(i, frame.image(), rect);
        run.times.code += secondsSince(start);
    }
    if (!opening.empty()) {
        const std::vector<std::uint8_t> *last = work.coded.handedOver(run.index - 1);
        if (last) {
            Clock::time_point start = Clock::now();
            const image::PixelRect rect =
                changedRect(last->data(), opening.data(), frame.width, {0, 0, frame.width, frame.height});
            run.times.render += secondsSince(start);
            start = Clock::now();
            work.coded.code(run.first, {frame.width, frame.height, frame.width, opening.data(), &frame.palette}, rect);
            run.times.code += secondsSince(start);
        }
    }
    run.renderer = nullptr;
    run.own.reset();  // its surfaces freed here, beside the others
}

}  // namespace

TurntableResult writeTurntable(Renderer &renderer, const ViewOptions &base, const std::string &path,
                               const image::AnimationFormat &format, const TurntableSettings &settings,
                               const std::function<void(int, int)> &progress) {
    TurntableResult result;
    const int frames = settings.frames;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Each renderer holds two of the platform's device contexts (its bitmap and its
    // window), so no more renderers than its table holds pairs for.
    constexpr int kMostRenderers = VOXIRA_MAX_SURFACES / 2;
    const int threads = std::clamp(static_cast<int>(settings.threads ? settings.threads : cores), 1,
                                   std::min(frames, kMostRenderers));

    std::vector<Run> runs(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) {
        Run &run = runs[static_cast<std::size_t>(t)];
        run.index = t;
        run.first = static_cast<int>(static_cast<long long>(frames) * t / threads);
        run.last = static_cast<int>(static_cast<long long>(frames) * (t + 1) / threads);
        if (t == 0) run.renderer = &renderer;
    }
    CodedFrames coded(format, frames, threads, settings.delayCentiseconds);
    const bool codesGif = format.codeFrame == &image::codeGifFrame;
    TurnWork work{renderer, base, frames, threads, coded, codesGif, {}, {}, buildsTree(base.order) ? threads - 1 : 0};
    std::vector<std::thread> workers;
    std::vector<Run *> here;  // no thread to spare: these runs on this one, after the others
    for (Run &run : runs) {
        try {
            workers.emplace_back([one = &run, &work] { renderRun(*one, work); });
        } catch (const std::system_error &) {
            if (!run.renderer) setUpRenderer(run, work);
            here.push_back(&run);
        }
    }
    for (Run *run : here) renderRun(*run, work);

    // The writer opens when frame 0 is coded, with its picture size and palette (every
    // frame has the same), and takes the frames in order as they come.
    std::unique_ptr<image::AnimationWriter> writer;
    double writing = 0;
    for (int i = 0; i < frames; ++i) {
        const std::optional<image::CodedFrame> frame = coded.take(i);
        if (!frame) break;  // a renderer could not be set up
        const Clock::time_point start = Clock::now();
        if (i == 0) {
            const Canvas &c = coded.canvas();
            writer = format.open(path, c.width, c.height, c.palette, settings.delayCentiseconds);
        }
        if (image::WriteResult r = writer->addCodedFrame(*frame); !r) {
            result.error = r.error;
            result.inOutput = true;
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
    if (result.error.empty() && !coded.failure().empty()) result.error = coded.failure();
    if (!result.error.empty()) return result;
    const Clock::time_point start = Clock::now();
    if (image::WriteResult r = writer->finish(); !r) {
        result.error = r.error;
        result.inOutput = true;
    }
    result.times.write = writing + secondsSince(start);
    return result;
}

}  // namespace voxira::host
