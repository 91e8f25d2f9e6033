// viewer.cpp: the viewer's window: input events in, frames of the session out, and of
// each frame only the rectangle that the refresh copied uploaded to the window.
#include "host/viewer.h"

#include "host/cli_common.h"
#include "host/image/output_file.h"
#include "host/image/png.h"
#include "host/session.h"
#include "host/window_library.h"
#include "voxira/platform.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace voxira::host {

namespace {

using Clock = std::chrono::steady_clock;

// The window must be given back before the program ends, so failures return here.
int failed(const std::string &subject, const std::string &reason) {
    printError(subject, reason);
    return 1;
}

const char *shadingTitle(Shading s) {
    switch (s) {
    case Shading::None: return "unshaded";
    case Shading::Lambert: return "lambert";
    case Shading::Gouraud: return "gouraud";
    case Shading::Phong: return "phong";
    }
    return "?";
}

const char *orderTitle(Order o) {
    switch (o) {
    case Order::Depth: return "depth sort";
    case Order::Hidden: return "hidden-surface";
    case Order::Bsp: return "bsp";
    case Order::BspInsert: return "bsp-insert";
    }
    return "?";
}

// The window system's objects, given back in reverse order however the viewer ends.
struct Display {
    const WindowLibrary *sdl = nullptr;
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    bool started = false;
    ~Display() {
        if (texture) sdl->DestroyTexture(texture);
        if (renderer) sdl->DestroyRenderer(renderer);
        if (window) sdl->DestroyWindow(window);
        if (started) sdl->Quit();
    }
    std::string open(const std::string &title, int width, int height) {
        std::string why;
        sdl = windowLibrary(why);
        if (!sdl) return "no window can be opened: " + why;
        // Pixels are copied one to one; no filtering may blend them.
        sdl->SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        if (sdl->Init(SDL_INIT_VIDEO) != 0) return std::string("no window can be opened: ") + sdl->GetError();
        started = true;
        window = sdl->CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_SHOWN);
        if (!window) return std::string("no window can be opened: ") + sdl->GetError();
        renderer = sdl->CreateRenderer(window, -1, 0);
        if (!renderer) renderer = sdl->CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer) return std::string("no drawing for the window: ") + sdl->GetError();
        texture = sdl->CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!texture) return std::string("no texture for the window: ") + sdl->GetError();
        return {};
    }
};

// The window's pixels as shown, to a true-colour PNG written under a temporary name first.
std::string saveShot(const Display &display, int width, int height, const std::string &path) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    if (display.sdl->RenderReadPixels(display.renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3) != 0)
        return std::string("cannot read the window's pixels: ") + display.sdl->GetError();
    image::OutputFile out(path);
    if (!out.stream()) return out.error();
    if (image::WriteResult r = image::writePngRgb(out.stream(), {width, height, width * 3, rgb.data()}); !r)
        return r.error;
    if (!out.commit()) return out.error();
    return {};
}

class Viewer {
public:
    Viewer(const SourceMesh &mesh, const ViewOptions &view, const ViewerOptions &options)
        : mesh_(mesh), view_(view), options_(options), notes_(options.subject) {}

    int run();

private:
    std::string openFirstSession();
    void reopenSession();
    void handle(const SDL_Event &e);
    void apply(Change c);
    std::string draw(const std::string &shotPath);
    void upload(const Frame &frame);
    void setTitle();
    bool takeScriptStep(std::string &shotPath);
    void push(SDL_Event e);
    void pushKey(int key);
    const WindowLibrary &sdl() const { return *display_.sdl; }

    const SourceMesh &mesh_;
    ViewOptions view_;        // what the next frame shows
    ViewOptions sessionView_; // what the session was opened for
    const ViewerOptions &options_;
    ModelNotes notes_;  // a session opened anew says again only what is new
    std::unique_ptr<Renderer> renderer_;
    Display display_;
    std::array<std::uint32_t, 256> colours_{};
    std::vector<std::uint32_t> staging_;
    Frame frame_;

    bool running_ = true, dirty_ = true, sessionWanted_ = false, fullUpload_ = true, dragging_ = false;
    bool spinning_ = false;
    std::size_t nextStep_ = 0;
    Clock::time_point waitUntil_{}, lastTitle_{}, lastFrame_{};
    double frameSeconds_ = 0;  // a running mean of the time one frame takes
    std::string error_;        // a failure that ends the viewer
};

std::string Viewer::openFirstSession() {
    Session s = openSession(mesh_, view_);
    notes_.say(s.notes);
    if (!s.renderer) return s.error;
    renderer_ = std::move(s.renderer);
    sessionView_ = view_;
    return {};
}

// The ordering, the projection and the zoom belong to the session. A zoom alone needs
// no new preparation except for the hidden-surface pass, whose limits depend on it, so
// the prepared model is reused and only its renderer made anew.
void Viewer::reopenSession() {
    sessionWanted_ = false;
    std::unique_ptr<Renderer> next;
    const bool zoomOnly = view_.order == sessionView_.order && view_.perspective == sessionView_.perspective;
    if (zoomOnly && view_.order != Order::Hidden) {
        next = std::make_unique<Renderer>(renderer_->model(), view_);
        if (std::string why = next->setUp(); !why.empty()) next.reset();
    }
    if (!next) {
        Session s = openSession(mesh_, view_);
        notes_.say(s.notes);
        if (!s.renderer) {
            note(options_.subject, std::string(orderTitle(view_.order)) + ": " + s.error + "; keeping " +
                                       orderTitle(sessionView_.order));
            view_.order = sessionView_.order;
            view_.perspective = sessionView_.perspective;
            view_.zoom = sessionView_.zoom;
            return;
        }
        next = std::move(s.renderer);
    }
    renderer_ = std::move(next);
    sessionView_ = view_;
    // A new session's window surface starts afresh: show all of it once.
    fullUpload_ = true;
}

void Viewer::apply(Change c) {
    if (c == Change::None) return;
    dirty_ = true;
    if (c == Change::Session) sessionWanted_ = true;
}

void Viewer::handle(const SDL_Event &e) {
    switch (e.type) {
    case SDL_QUIT: running_ = false; break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) running_ = false;
        // The texture still holds the picture; it only needs showing again.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) dirty_ = true;
        break;
    case SDL_RENDER_TARGETS_RESET:
        // The texture's contents may be gone: the next frame goes up whole.
        fullUpload_ = dirty_ = true;
        break;
    case SDL_KEYDOWN: {
        if (e.key.repeat) break;
        const SDL_Keycode k = e.key.keysym.sym;
        if (k == SDLK_ESCAPE) running_ = false;
        else if (k == SDLK_SPACE) spinning_ = !spinning_, dirty_ = true;
        else if (k >= SDLK_1 && k <= SDLK_4) apply(applyKey(view_, '1' + (k - SDLK_1)));
        else if (k == SDLK_o || k == SDLK_l || k == SDLK_g || k == SDLK_p || k == SDLK_b)
            apply(applyKey(view_, static_cast<int>(k)));  // SDL's letter keys are their characters
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) dragging_ = true;
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) dragging_ = false;
        break;
    case SDL_MOUSEMOTION:
        if (dragging_) apply(applyDrag(view_, e.motion.xrel, e.motion.yrel));
        break;
    case SDL_MOUSEWHEEL: {
        const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        apply(applyWheel(view_, notches));
        break;
    }
    default: break;
    }
}

// Only the refresh's copy changed the window surface, so only that rectangle goes to
// the texture; a new session's first frame goes whole.
void Viewer::upload(const Frame &frame) {
    VoxiraRect r{0, 0, 0, 0};
    if (fullUpload_) {
        r = {0, 0, static_cast<std::int16_t>(frame.width), static_cast<std::int16_t>(frame.height)};
        for (int i = 0; i < 256; ++i)
            colours_[i] = 0xFF000000u | std::uint32_t(frame.palette[i].r) << 16 | std::uint32_t(frame.palette[i].g) << 8 |
                          frame.palette[i].b;
        fullUpload_ = false;
    } else if (!voxira_last_copy_rect(renderer_->windowDc(), &r)) {
        r = {0, 0, 0, 0};
    }
    if (r.w <= 0 || r.h <= 0) return;
    staging_.resize(static_cast<std::size_t>(r.w) * r.h);
    for (int y = 0; y < r.h; ++y) {
        const std::uint8_t *in = &frame.pixels[static_cast<std::size_t>(r.y + y) * frame.width + r.x];
        std::uint32_t *out = &staging_[static_cast<std::size_t>(y) * r.w];
        for (int x = 0; x < r.w; ++x) out[x] = colours_[in[x]];
    }
    const SDL_Rect rect{r.x, r.y, r.w, r.h};
    sdl().UpdateTexture(display_.texture, &rect, staging_.data(), r.w * 4);
}

std::string Viewer::draw(const std::string &shotPath) {
    const Clock::time_point start = Clock::now();
    if (spinning_ && lastFrame_ != Clock::time_point{}) {
        // A quarter turn a second, whatever the frame rate.
        const double seconds = std::chrono::duration<double>(start - lastFrame_).count();
        view_.anglesDegrees.y = std::fmod(view_.anglesDegrees.y + 90.0 * std::min(seconds, 0.1), 360.0);
    }
    lastFrame_ = start;
    renderer_->render(view_, frame_);
    upload(frame_);
    sdl().RenderCopy(display_.renderer, display_.texture, nullptr, nullptr);
    std::string error;
    if (!shotPath.empty()) {
        error = saveShot(display_, frame_.width, frame_.height, shotPath);
        if (error.empty()) {
            std::printf("shot %s: %s\n", shotPath.c_str(), renderArguments(view_).c_str());
            std::fflush(stdout);
        } else {
            error = shotPath + ": " + error;
        }
    }
    sdl().RenderPresent(display_.renderer);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    frameSeconds_ = frameSeconds_ == 0 ? took : 0.9 * frameSeconds_ + 0.1 * took;
    return error;
}

void Viewer::setTitle() {
    char title[512];
    std::snprintf(title, sizeof title, "voxira view: %s | %.0f fps | %zu polygons | %s, %s, outline %s, grid %s, %s, %s%s",
                  options_.subject.c_str(), frameSeconds_ > 0 ? 1.0 / frameSeconds_ : 0.0,
                  renderer_->paintList().size(), shadingTitle(view_.shading), orderTitle(view_.order),
                  view_.outline ? "on" : "off", view_.grid ? "on" : "off",
                  view_.perspective ? "perspective" : "parallel", view_.blackBackground ? "black" : "white",
                  spinning_ ? ", turning" : "");
    sdl().SetWindowTitle(display_.window, title);
    lastTitle_ = Clock::now();
}

void Viewer::push(SDL_Event e) {
    e.common.timestamp = sdl().GetTicks();
    sdl().PushEvent(&e);
}

void Viewer::pushKey(int key) {
    const SDL_Keycode sym = key == 27 ? SDLK_ESCAPE : static_cast<SDL_Keycode>(key);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = sdl().GetWindowID(display_.window);
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sdl().GetScancodeFromKey(sym);
    push(e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    push(e);
}

// The next scripted step, once the last one's events are handled and drawn. Inputs
// become the window system's events, so they take the paths a person's input takes.
// Returns false while waiting.
bool Viewer::takeScriptStep(std::string &shotPath) {
    if (nextStep_ >= options_.script.steps.size()) return false;
    if (Clock::now() < waitUntil_) return false;
    const ScriptStep &s = options_.script.steps[nextStep_++];
    const Uint32 window = sdl().GetWindowID(display_.window);
    const int cx = frame_.width / 2, cy = frame_.height / 2;
    SDL_Event e{};
    switch (s.kind) {
    case ScriptStep::Kind::Key: pushKey(s.key); break;
    case ScriptStep::Kind::Drag:
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button = {SDL_MOUSEBUTTONDOWN, 0, window, 0, SDL_BUTTON_LEFT, SDL_PRESSED, 1, 0, cx, cy};
        push(e);
        e = SDL_Event{};
        e.type = SDL_MOUSEMOTION;
        e.motion = {SDL_MOUSEMOTION, 0, window, 0, SDL_BUTTON_LMASK, cx + s.dx, cy + s.dy, s.dx, s.dy};
        push(e);
        e = SDL_Event{};
        e.type = SDL_MOUSEBUTTONUP;
        e.button = {SDL_MOUSEBUTTONUP, 0, window, 0, SDL_BUTTON_LEFT, SDL_RELEASED, 1, 0, cx + s.dx, cy + s.dy};
        push(e);
        break;
    case ScriptStep::Kind::Wheel:
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = window;
        e.wheel.y = s.dx;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        push(e);
        break;
    case ScriptStep::Kind::Wait:
        waitUntil_ = Clock::now() + std::chrono::milliseconds(s.dx);
        dirty_ = true;
        break;
    case ScriptStep::Kind::Shot:
        shotPath = s.file;
        dirty_ = true;
        break;
    case ScriptStep::Kind::Quit:
        e.type = SDL_QUIT;
        push(e);
        break;
    }
    return true;
}

int Viewer::run() {
    if (std::string why = openFirstSession(); !why.empty()) return failed(options_.subject, why);
    if (std::string why = display_.open("voxira view: " + options_.subject, view_.width, view_.height); !why.empty())
        return failed(options_.subject, why);

    std::string shotPath;
    while (running_) {
        const bool scripted = nextStep_ < options_.script.steps.size();
        SDL_Event e;
        // Idle, the viewer sleeps until the next event; it draws continuously only
        // while the model turns by itself or a script is being replayed.
        bool have = (dirty_ || spinning_ || scripted) ? sdl().PollEvent(&e) : sdl().WaitEventTimeout(&e, 250);
        while (have && running_) {
            handle(e);
            have = sdl().PollEvent(&e);
        }
        if (!running_) break;
        if (sessionWanted_) reopenSession();
        if (dirty_ || spinning_) {
            dirty_ = false;
            const std::string shot = std::exchange(shotPath, std::string());
            if (std::string why = draw(shot); !why.empty()) return failed(options_.subject, why);
        }
        if (Clock::now() - lastTitle_ > std::chrono::milliseconds(250)) setTitle();
        // A step is taken only after the events of the last one have been handled and
        // their frame drawn; a shot is taken by the frame drawn after it.
        if (!dirty_ && shotPath.empty()) takeScriptStep(shotPath);
        if (scripted && !dirty_ && Clock::now() < waitUntil_) sdl().Delay(5);
    }
    if (!options_.screenshot.empty())
        if (std::string why = draw(options_.screenshot); !why.empty()) return failed(options_.subject, why);
    return 0;
}

}  // namespace

int runViewer(const SourceMesh &mesh, const ViewOptions &view, const ViewerOptions &options) {
    Viewer viewer(mesh, view, options);
    return viewer.run();
}

}  // namespace voxira::host
