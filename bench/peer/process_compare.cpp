// process_compare.cpp: whole runs of the program against the peer's whole process on
// the same binary PLY spheres, made here for the run and removed after: one frame of
// 100k and 300k triangles, and a turntable of 36 frames at 1920 x 1080. Each goal is
// run five times, the two sides one after the other in alternating order; a goal's
// ratio is the median of the five runs' ratios. Prints the goals and whether each is met.
#include "host/model_load.h"
#include "host/session.h"
#include "host/turntable.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;

// Seconds one run of the program took, output thrown away; negative when it failed.
double timed(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &io, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&io);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Goal {
    std::string what;
    double ours = 0, peer = 0, ratio = 0, most = 0;
    std::vector<double> ratios;
};

// Runs both sides kRuns times, alternating which goes first.
bool compare(Goal &g, const std::vector<std::string> &ours, const std::vector<std::string> &peer) {
    std::vector<double> o, p;
    for (int run = 0; run < kRuns; ++run) {
        double a, b;
        if (run % 2 == 0) a = timed(ours), b = timed(peer);
        else b = timed(peer), a = timed(ours);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "process_compare: %s failed\n", a < 0 ? ours[0].c_str() : peer[0].c_str());
            return false;
        }
        o.push_back(a);
        p.push_back(b);
        g.ratios.push_back(a / b);
    }
    g.ours = median(o);
    g.peer = median(p);
    g.ratio = median(g.ratios);
    return true;
}

// The turntable's own account of its threads' time: the share the encoder took, and
// the median seconds of each part over all the threads.
struct TurnTimes {
    double render = 0, code = 0, write = 0;
};

double encoderShare(const std::string &model, const std::string &out, int frames, TurnTimes &parts) {
    std::vector<double> shares, render, code, write;
    const voxira::host::LoadResult loaded = voxira::host::loadModel(model);
    if (!loaded.ok) return -1;
    voxira::host::ViewOptions view;
    view.width = 1920;
    view.height = 1080;
    for (int run = 0; run < kRuns; ++run) {
        voxira::host::Session s = voxira::host::openSession(loaded.mesh, view);
        if (!s.renderer) return -1;
        const voxira::host::TurntableResult r =
            voxira::host::writeTurntable(*s.renderer, view, out, voxira::image::animationFormats().front(), {frames, 8, 0},
                                         nullptr);
        if (!r.error.empty()) return -1;
        const double all = r.times.render + r.times.code + r.times.write;
        shares.push_back((r.times.code + r.times.write) / all);
        render.push_back(r.times.render);
        code.push_back(r.times.code);
        write.push_back(r.times.write);
    }
    parts = {median(render), median(code), median(write)};
    return median(shares);
}

}  // namespace

int main() {
    char pattern[] = "/tmp/voxira-process-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("process_compare: mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    const std::string voxira = VOXIRA_EXE, peer = PEER_PROCESS_EXE, sphere = SPHERE_PLY_EXE;
    const auto model = [&](int triangles) {
        const std::string path = (dir / ("sphere" + std::to_string(triangles) + ".ply")).string();
        if (timed({sphere, std::to_string(triangles), path}) < 0) std::fprintf(stderr, "cannot make %s\n", path.c_str());
        return path;
    };
    const std::string s10k = model(10000), s100k = model(100000), s300k = model(300000);
    const std::string png = (dir / "frame.png").string(), gif = (dir / "spin.gif").string();

    std::vector<Goal> goals = {{"render, 100k triangles, 640 x 480", 0, 0, 0, 1.5, {}},
                               {"render, 300k triangles, 640 x 480", 0, 0, 0, 2.5, {}},
                               {"turntable, 10k triangles, 36 frames at 1920 x 1080", 0, 0, 0, 0.8, {}}};
    bool ok = compare(goals[0], {voxira, "render", s100k, "-o", png}, {peer, s100k}) &&
              compare(goals[1], {voxira, "render", s300k, "-o", png}, {peer, s300k}) &&
              compare(goals[2], {voxira, "turntable", s10k, "-o", gif, "--frames", "36", "--size", "1920x1080"},
                      {peer, s10k, "--size", "1920x1080", "--frames", "36"});
    TurnTimes parts;
    const double share = ok ? encoderShare(s10k, gif, 36, parts) : -1;
    fs::remove_all(dir);
    if (!ok || share < 0) return 1;

    std::printf("\nWhole processes against the peer's (fread of the same binary PLY, llvmpipe with its threads),\n"
                "median of %d runs:\n\n", kRuns);
    std::printf("| process | ours s | peer s | ratio | runs | goal | |\n|---|---:|---:|---:|---|---:|---|\n");
    for (const Goal &g : goals) {
        std::string runs;
        for (double r : g.ratios) {
            char one[16];
            std::snprintf(one, sizeof one, "%s%.2f", runs.empty() ? "" : " ", r);
            runs += one;
        }
        std::printf("| %s | %.3f | %.3f | %.2f | %s | at most %.1f | %s |\n", g.what.c_str(), g.ours, g.peer, g.ratio,
                    runs.c_str(), g.most, g.ratio <= g.most ? "met" : "missed");
    }
    std::printf("| turntable's encoder, share of its threads' time | | | %.2f | | at most 0.33 | %s |\n", share,
                share <= 1.0 / 3 ? "met" : "missed");
    std::printf("\nThe turntable's threads, median seconds of %d turns: render %.3f, code %.3f, write %.3f.\n", kRuns,
                parts.render, parts.code, parts.write);
    return 0;
}
