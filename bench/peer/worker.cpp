// worker.cpp: the child process that draws the peer's frames on request, and the
// parent's end of its pipes.
#include "bench/peer/worker.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace voxira::peer {

namespace {

// Requests from the parent: a positive count draws that many frames.
constexpr std::int32_t kQuit = 0;
// Negative, so it can't be mistaken for a frame count, which run() lets through only when
// positive.
constexpr std::int32_t kLuminance = -1;
constexpr int kSettleFrames = 3;

// A pipe may take only part of the data, so this loops until all of it is written. On false, some
// bytes may already have gone out.
bool writeAll(int fd, const void *data, std::size_t size) {
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        // A signal arrived before any byte moved; nothing is lost by trying again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// False also means end of file, which is how either side notices that the other has gone. The
// buffer may then be partly filled.
bool readAll(int fd, void *data, std::size_t size) {
    auto *p = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The message is one status byte, a four-byte length and the text without a terminator, in the
// order start() reads them. Both ends are the same program, so the length needs no byte-order
// conversion.
bool sendText(int fd, std::uint8_t ok, const std::string &text) {
    const auto length = static_cast<std::uint32_t>(text.size());
    return writeAll(fd, &ok, 1) && writeAll(fd, &length, sizeof length) && writeAll(fd, text.data(), text.size());
}

// Serves requests until told to stop or the parent goes away.
int serve(int in, int out, const GlScene &scene, std::optional<int> threads) {
    // The rasteriser takes its thread count from the environment when its first
    // context is made, which happens only here, after the fork.
    if (threads)
        ::setenv("LP_NUM_THREADS", std::to_string(*threads).c_str(), 1);
    else
        ::unsetenv("LP_NUM_THREADS");
    ::setenv("GALLIUM_DRIVER", "llvmpipe", 1);

    GlFrame frame;
    std::string error = frame.open(scene);
    const std::string name = error.empty() ? frame.renderer() : std::string();
    // The environment variable only asks for the driver; the name shows which one was really
    // chosen, so timings never come from another.
    if (error.empty() && name.find("llvmpipe") == std::string::npos)
        error = "OSMesa runs \"" + name + "\", not llvmpipe";
    if (!error.empty()) {
        sendText(out, 0, error);
        return 1;
    }
    // The first frames generate the rasteriser's code; they are not measured.
    for (int i = 0; i < kSettleFrames; ++i) frame.draw();
    // start() blocks until this message arrives, so the settling frames are over before the parent
    // can ask for anything.
    if (!sendText(out, 1, name)) return 1;

    for (;;) {
        std::int32_t request = kQuit;
        // A closed pipe ends the child just as a quit request does.
        if (!readAll(in, &request, sizeof request) || request == kQuit) return 0;
        if (request == kLuminance) {
            // The bytes go out with no length in front, so the parent must already know how many
            // to expect.
            const std::vector<std::uint8_t> lum = frame.luminance();
            if (!writeAll(out, lum.data(), lum.size())) return 1;
            continue;
        }
        for (int i = 0; i < kUntimedFrames; ++i) frame.draw();
        // The clock starts after the untimed frames and stops before the reply is written, so pipe
        // traffic isn't counted.
        const auto begin = std::chrono::steady_clock::now();
        for (std::int32_t i = 0; i < request; ++i) frame.draw();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (!writeAll(out, &seconds, sizeof seconds)) return 1;
    }
}

// Blocks until the child has ended and reaps it. The process id is spent afterwards, which is why
// start() sets pid_ back to -1.
std::string childEnd(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return "it could not be waited for";
    if (WIFSIGNALED(status)) return std::string("it was killed by signal ") + std::to_string(WTERMSIG(status));
    return "it exited with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

PeerProcess::~PeerProcess() {
    // Covers both an object never started and one whose child start() has already reaped.
    if (pid_ <= 0) return;
    const std::int32_t quit = kQuit;
    // The result doesn't matter: if the child has already died, the wait below still collects it.
    writeAll(toChild_, &quit, sizeof quit);
    ::close(toChild_);
    ::close(fromChild_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

std::string PeerProcess::start(const GlScene &scene, std::optional<int> threads) {
    // A child that dies must not take the parent with it on the next write.
    std::signal(SIGPIPE, SIG_IGN);
    // Requests travel through `down`, replies through `up`; element 0 of each is the reading end.
    int down[2], up[2];
    if (::pipe(down) != 0) return std::string("no pipe: ") + std::strerror(errno);
    if (::pipe(up) != 0) {
        ::close(down[0]);
        ::close(down[1]);
        return std::string("no pipe: ") + std::strerror(errno);
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {down[0], down[1], up[0], up[1]}) ::close(fd);
        return std::string("no child process: ") + std::strerror(errno);
    }
    // The child must drop the parent's ends: if it kept the writing end of its own request pipe,
    // it would never see end of file there.
    if (pid == 0) {
        ::close(down[1]);
        ::close(up[0]);
        // _exit: the parent's buffers and objects are not the child's to flush or free.
        ::_exit(serve(down[0], up[1], scene, threads));
    }
    ::close(down[0]);
    ::close(up[1]);
    // With the child's ends closed in the parent, the child's death shows as end of file on `up`
    // instead of a read that never returns.
    pid_ = pid;
    toChild_ = down[1];
    fromChild_ = up[0];

    std::uint8_t ok = 0;
    std::uint32_t length = 0;
    if (!readAll(fromChild_, &ok, 1) || !readAll(fromChild_, &length, sizeof length) || length > 4096) {
        const std::string why = childEnd(pid_);
        pid_ = -1;
        ::close(toChild_);
        ::close(fromChild_);
        return "the peer process ended before it could draw (" + why + ")";
    }
    std::string text(length, '\0');
    if (!readAll(fromChild_, text.data(), length)) text = "no reason given";
    // The child has sent its reason and is leaving serve() with status 1, so the wait is short.
    if (!ok) {
        childEnd(pid_);
        pid_ = -1;
        ::close(toChild_);
        ::close(fromChild_);
        return text;
    }
    renderer_ = text;
    return {};
}

std::optional<double> PeerProcess::run(int frames) {
    const std::int32_t request = frames;
    double seconds = 0;
    // The count is checked before sending because 0 would reach the child as kQuit and -1 as
    // kLuminance.
    if (pid_ <= 0 || frames <= 0 || !writeAll(toChild_, &request, sizeof request) ||
        !readAll(fromChild_, &seconds, sizeof seconds))
        return std::nullopt;
    return seconds;
}

// `pixels` must match the size of the scene's frame: too many would leave this read waiting, too
// few would leave bytes that the next reply is misread from. A failed read clears the buffer, so a
// partial picture is never returned.
std::vector<std::uint8_t> PeerProcess::luminance(std::size_t pixels) {
    std::vector<std::uint8_t> out(pixels);
    const std::int32_t request = kLuminance;
    if (pid_ <= 0 || !writeAll(toChild_, &request, sizeof request) || !readAll(fromChild_, out.data(), out.size()))
        out.clear();
    return out;
}

}  // namespace voxira::peer
