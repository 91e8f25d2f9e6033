// viewer_test.cpp: the interactive viewer as a person uses it: a real window on an X
// server of the test's own, driven by scripted input, its screenshots against the
// headless render of the same view; and its scripts and bad input without a window.
#include "host/viewer.h"
#include "support.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

using namespace voxira::host;
using namespace voxira::test;
namespace fs = std::filesystem;

// ---- Scripts ---------------------------------------------------------------------------

TEST(ViewerScript, StepsAreReadOrRefusedWhole) {
    const Script good = parseScript("key:2,key:escape,drag:40:-20,wheel:-1,wait:10,shot:/tmp/a:b.png,quit");
    ASSERT_EQ(good.error, "");
    ASSERT_EQ(good.steps.size(), 7u);
    using K = ScriptStep::Kind;
    EXPECT_EQ(good.steps[0].kind, K::Key);
    EXPECT_EQ(good.steps[0].key, '2');
    EXPECT_EQ(good.steps[1].key, 27);
    EXPECT_EQ(good.steps[2].kind, K::Drag);
    EXPECT_EQ(good.steps[2].dx, 40);
    EXPECT_EQ(good.steps[2].dy, -20);
    EXPECT_EQ(good.steps[3].kind, K::Wheel);
    EXPECT_EQ(good.steps[3].dx, -1);
    EXPECT_EQ(good.steps[4].kind, K::Wait);
    EXPECT_EQ(good.steps[5].kind, K::Shot);
    EXPECT_EQ(good.steps[5].file, "/tmp/a:b.png");
    EXPECT_EQ(good.steps[6].kind, K::Quit);
    EXPECT_TRUE(parseScript("").steps.empty());

    for (const char *bad : {"key:x", "key:", "drag:1", "drag:1:2:3", "drag:a:2", "wheel:1.5", "wait:-1", "shot:",
                            "jump", "quit:now", "key:2,,quit"}) {
        SCOPED_TRACE(bad);
        const Script s = parseScript(bad);
        EXPECT_NE(s.error, "");
        EXPECT_TRUE(s.steps.empty());
    }
}

TEST(ViewerScript, ZoomStopsAtItsLimits) {
    ViewOptions v;
    v.zoom = 4.5;
    EXPECT_EQ(applyWheel(v, 1), Change::None);
    EXPECT_EQ(v.zoom, 4.5);
    v.zoom = 0.11;
    EXPECT_EQ(applyWheel(v, -1), Change::None);
    EXPECT_EQ(applyWheel(v, 2), Change::Session);
    EXPECT_DOUBLE_EQ(v.zoom, 0.11 * 1.5625);
}

// ---- Programs run by the tests -------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// Starts `argv` with `env` added, its output to `name`.out and `name`.err in `dir`.
pid_t spawn(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
            const fs::path &dir, const std::string &name) {
    const fs::path out = dir / (name + ".out"), err = dir / (name + ".err");
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto &[k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) ::_exit(126);
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// Waits for a spawned program, stopping it after `seconds`.
ProgramRun finish(pid_t pid, int seconds, const fs::path &dir, const std::string &name) {
    ProgramRun r;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    int raw = 0;
    while (true) {
        const pid_t done = ::waitpid(pid, &raw, WNOHANG);
        if (done == pid) {
            r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &raw, 0);
            r.status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.out = slurp(dir / (name + ".out"));
    r.err = slurp(dir / (name + ".err"));
    return r;
}

ProgramRun runFor(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env, int seconds,
                  const fs::path &dir) {
    return finish(spawn(argv, env, dir, "run"), seconds, dir, "run");
}

}  // namespace

TEST(ViewerScript, BadInputIsOneLineAndAFailure) {
    Scratch s;
    // An X display that does not exist: the viewer must say so, not wait for one.
    const std::map<std::string, std::string> noDisplay{{"DISPLAY", ":9999"}, {"SDL_VIDEODRIVER", "x11"}};
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"view", "--script", "key:2,jump"}, 2},
        {{"view", "--size", "8x8"}, 2},
        {{"view", "--order", "sideways"}, 2},
        {{"view", "/no/such/model.ply"}, 1},
        {{"view", "--script", "quit"}, 1},
    };
    for (const Case &c : cases) {
        std::vector<std::string> argv{VOXIRA_EXE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args.back());
        const ProgramRun r = runFor(argv, noDisplay, 30, s.dir);
        expectRefused(r, c.status);
    }
}

// ---- The window ------------------------------------------------------------------------

namespace {

// An X server on a display of its own choosing, for as long as the object lives.
class XServer {
public:
    XServer() {
        int fds[2];
        if (::pipe(fds) != 0) {
            error_ = "no pipe for the X server's display number";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            std::freopen("/dev/null", "w", stderr);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                     "-noreset", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The server writes its display number once it takes connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
            if (::poll(&p, 1, 200) <= 0) continue;
            char buf[32];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        if (number.empty() || number.find('\n') == std::string::npos) {
            error_ = "no X server could be started: is Xvfb installed (Debian's xvfb)?";
            return;
        }
        display_ = ":" + number.substr(0, number.find('\n'));
    }
    ~XServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string &display() const { return display_; }
    const std::string &error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::string display_, error_;
};

std::vector<std::string> words(const std::string &line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

void keepForLooking(const fs::path &file) {
    if (const char *dir = std::getenv("VOXIRA_TEST_OUT")) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        fs::copy_file(file, fs::path(dir) / ("viewer-" + file.filename().string()),
                      fs::copy_options::overwrite_existing, ec);
    }
}

}  // namespace

// Wheel, keys and drags change the view; every screenshot of the window must equal,
// pixel for pixel, the headless render of the view the viewer says it shows. The first
// shot follows frames that uploaded only their refresh's rectangle, the second a change
// of background and grid, the third new sessions for another ordering and projection.
// Then a real key press through the X server closes the window, which saves it as last
// shown for --screenshot.
TEST(ViewerWindow, ScreenshotsMatchTheHeadlessRender) {
    const XServer x;
    ASSERT_EQ(x.error(), "");
    Scratch s;
    const fs::path shot[4] = {s.dir / "a.png", s.dir / "b.png", s.dir / "c.png", s.dir / "last.png"};
    const std::string script = "wheel:1,key:2,drag:40:-20,key:l,wait:50,shot:" + shot[0].string() +
                               ",key:b,key:g,drag:-30:10,key:4,shot:" + shot[1].string() +
                               ",key:o,key:p,drag:10:10,key:3,shot:" + shot[2].string();
    const std::map<std::string, std::string> env{{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", "x11"}};
    const pid_t viewer = spawn(
        {VOXIRA_EXE, "view", "--size", "320x240", "--script", script, "--screenshot", shot[3].string()}, env, s.dir,
        "view");
    // Once the last shot is saved, Escape goes to the window as a person would press it.
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    while (Clock::now() < deadline && !fs::exists(shot[2])) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const ProgramRun press =
        runFor({"sh", "-c", "w=$(xdotool search --name 'voxira view') && xdotool windowfocus --sync $w key Escape"},
               env, 30, s.dir);
    const ProgramRun view = finish(viewer, 30, s.dir, "view");
    ASSERT_EQ(press.status, 0) << "xdotool (Debian's xdotool) could not press Escape\n" << press.err;
    ASSERT_NE(view.status, -1) << "the viewer did not finish its script and close in time\n" << view.err;
    ASSERT_EQ(view.status, 0) << view.err;

    // One line per shot: "shot FILE: OPTIONS".
    std::vector<std::string> options;
    std::istringstream out(view.out);
    for (std::string line; std::getline(out, line);)
        if (line.rfind("shot ", 0) == 0) options.push_back(line.substr(line.find(": ") + 2));
    ASSERT_EQ(options.size(), 4u) << view.out;
    EXPECT_EQ(options[3], options[2]);
    // The inputs did what a person expects: zoomed in a notch, lambert, turned by the
    // drag (half a degree a pixel), outlined; then white, with the grid, phong.
    for (const char *want : {"--shading lambert", "--outline", "--angles=10,50,0", "--zoom 1.25", "--background black"})
        EXPECT_NE(options[0].find(want), std::string::npos) << want << " in " << options[0];
    for (const char *want : {"--shading phong", "--grid", "--background white", "--angles=15,35,0"})
        EXPECT_NE(options[1].find(want), std::string::npos) << want << " in " << options[1];
    for (const char *want : {"--order hidden", "--perspective", "--shading gouraud"})
        EXPECT_NE(options[2].find(want), std::string::npos) << want << " in " << options[2];

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("shot " + std::to_string(i + 1) + ": " + options[i]);
        const fs::path headless = s.dir / ("render-" + std::to_string(i) + ".png");
        std::vector<std::string> argv{VOXIRA_EXE, "render", "-o", headless.string()};
        for (const std::string &w : words(options[i])) argv.push_back(w);
        const ProgramRun render = runFor(argv, {}, 60, s.dir);
        ASSERT_EQ(render.status, 0) << render.err;

        int sw = 0, sh = 0, hw = 0, hh = 0;
        const std::vector<std::uint8_t> seen = readRgb(shot[i], sw, sh), want = readRgb(headless, hw, hh);
        ASSERT_FALSE(seen.empty()) << "no screenshot " << shot[i];
        ASSERT_EQ(sw, 320);
        ASSERT_EQ(sh, 240);
        ASSERT_EQ(hw, sw);
        ASSERT_EQ(hh, sh);
        // The window shows the model: a good part of it is not the background.
        const std::uint8_t *corner = &seen[(sh / 2) * sw * 3];  // left edge, middle row
        long model = 0;
        for (std::size_t p = 0; p < seen.size(); p += 3)
            model += seen[p] != corner[0] || seen[p + 1] != corner[1] || seen[p + 2] != corner[2];
        EXPECT_GT(model, sw * sh / 10);
        long differ = 0;
        for (std::size_t p = 0; p < seen.size(); p += 3)
            differ += !std::equal(&seen[p], &seen[p] + 3, &want[p]);
        EXPECT_EQ(differ, 0) << "pixels that differ from the headless render";
        if (differ) {
            keepForLooking(shot[i]);
            keepForLooking(headless);
        }
    }
}

// A shot that cannot be written ends the viewer with one line, and leaves no file.
TEST(ViewerWindow, ShotThatCannotBeWrittenFails) {
    const XServer x;
    ASSERT_EQ(x.error(), "");
    Scratch s;
    const fs::path nowhere = s.dir / "missing" / "shot.png";
    const ProgramRun view = runFor({VOXIRA_EXE, "view", "--size", "64x48", "--script", "shot:" + nowhere.string()},
                                   {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", "x11"}}, 60, s.dir);
    EXPECT_EQ(view.status, 1) << view.err;
    EXPECT_EQ(lines(view.err), 1) << view.err;
    EXPECT_EQ(view.err.rfind("voxira: error: ", 0), 0u) << view.err;
    EXPECT_FALSE(fs::exists(s.dir / "missing"));
}

// Every change of ordering or projection opens the session anew; what preparing the
// model fixed up is said once, not again at each.
TEST(ViewerWindow, FixUpsAreSaidOnceHoweverOftenTheSessionOpens) {
    const XServer x;
    ASSERT_EQ(x.error(), "");
    Scratch s;
    const fs::path model = fs::path(__FILE__).parent_path() / "bad_models" / "degenerate_mixed.obj";
    const ProgramRun view =
        runFor({VOXIRA_EXE, "view", model.string(), "--size", "64x48", "--script",
                "key:o,wait:20,key:p,wait:20,key:o,wait:20,key:o,wait:20,key:o,wait:20,key:p,wait:20,quit"},
               {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", "x11"}}, 60, s.dir);
    ASSERT_EQ(view.status, 0) << view.err;
    EXPECT_EQ(lines(view.err), 1) << view.err;
    EXPECT_NE(view.err.find("fixed up the faces"), std::string::npos) << view.err;
}
