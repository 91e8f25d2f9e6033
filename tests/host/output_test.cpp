// output_test.cpp: what the program does to the target it writes: every kind of path
// at -o (regular, kept mode, link, FIFO, devices made here, standard output, folders),
// a full device, and an interrupt during a long turntable.
#include "host/image/temp_removal.h"
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace voxira::test;

namespace {

const std::string kPng = "\x89PNG\r\n\x1a\n";
const std::string kSmall = " --size 64x48";

bool startsWith(const std::string &s, const std::string &prefix) { return s.rfind(prefix, 0) == 0; }

// Files in `dir` besides those named.
std::vector<std::string> strays(const fs::path &dir, const std::set<std::string> &expected) {
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(dir))
        if (!expected.count(e.path().filename().string())) left.push_back(e.path().filename().string());
    return left;
}

// A character device of our own in the scratch folder (a faulty build may replace
// what it writes to); false where the process may not make one.
bool makeDevice(const fs::path &path, unsigned major, unsigned minor) {
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) == 0;
}

}  // namespace

// A regular file is replaced only when the new one is complete, keeping its mode; a
// link is followed and kept; a new file is made.
TEST(Output, RegularFilesAndLinks) {
    Scratch s;
    const fs::path kept = s.dir / "kept.png", real = s.dir / "real.png", link = s.dir / "link.png";
    std::ofstream(kept) << "old";
    ::chmod(kept.c_str(), 0640);
    std::ofstream(real) << "old";
    fs::create_symlink("real.png", link);
    // The owner is kept where the program may set it (as root here).
    const bool chowned = ::geteuid() == 0 && ::chown(kept.c_str(), 4242, 4243) == 0;

    for (const fs::path &target : {kept, link, s.dir / "new.png"}) {
        SCOPED_TRACE(target.string());
        const ProgramRun r = runVoxira("render -o " + quoted(target) + kSmall);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_TRUE(startsWith(slurp(kept), kPng));
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms(0640));
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    if (chowned) {
        EXPECT_EQ(st.st_uid, 4242u);
        EXPECT_EQ(st.st_gid, 4243u);
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "real.png");
    EXPECT_TRUE(startsWith(slurp(real), kPng));
    EXPECT_TRUE(startsWith(slurp(s.dir / "new.png"), kPng));
    EXPECT_TRUE(strays(s.dir, {"kept.png", "real.png", "link.png", "new.png"}).empty());
}

// A FIFO, a null device and standard output are streams: written into, never replaced.
TEST(Output, StreamsAreWrittenIntoNotReplaced) {
    Scratch s;
    const fs::path fifo = s.dir / "fifo", got = s.dir / "got";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ProgramRun r = runShell("cat " + quoted(fifo) + " >" + quoted(got) + " & $VOXIRA render -o " + quoted(fifo) +
                            kSmall + "; status=$?; wait; exit $status");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(startsWith(slurp(got), kPng));
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // Standard output into a pipe, for a picture and for the scene file.
    r = runShell("$VOXIRA render -o -" + kSmall + " | cat");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(startsWith(r.out, kPng));
    r = runShell("$VOXIRA export -o -" + kSmall + " | cat");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.front(), '{');
    EXPECT_TRUE(strays(s.dir, {"fifo", "got"}).empty());

    // A listening socket: the picture arrives through the connection.
    const fs::path socketPath = s.dir / "socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::string received;
    std::thread reader([&] {
        const int connection = ::accept(listener, nullptr, nullptr);
        char buffer[4096];
        for (ssize_t n; connection >= 0 && (n = ::read(connection, buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<std::size_t>(n));
        if (connection >= 0) ::close(connection);
    });
    r = runVoxira("render -o " + quoted(socketPath) + kSmall);
    ::shutdown(listener, SHUT_RDWR);  // wakes the reader if the program never connected
    reader.join();
    ::close(listener);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(startsWith(received, kPng));
    ASSERT_EQ(::lstat(socketPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    fs::remove(socketPath);

    const fs::path null = s.dir / "null";
    if (!makeDevice(null, 1, 3)) GTEST_SKIP() << "no device nodes can be made here";
    r = runVoxira("render -o " + quoted(null) + kSmall);
    EXPECT_EQ(r.status, 0) << r.err;
    r = runVoxira("turntable --frames 2 -o " + quoted(null) + kSmall + " --format gif");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(::lstat(null.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_TRUE(strays(s.dir, {"fifo", "got", "null"}).empty());
}

// A full device takes nothing: one error line with the reason, a non-zero status.
TEST(Output, AFullDeviceIsAnError) {
    Scratch s;
    const fs::path full = s.dir / "full";
    if (!makeDevice(full, 1, 7)) GTEST_SKIP() << "no device nodes can be made here";
    for (const std::string &command : {"render -o " + quoted(full) + kSmall,
                                       "turntable --frames 3 --format gif -o " + quoted(full) + kSmall,
                                       "export -o " + quoted(full) + kSmall}) {
        SCOPED_TRACE(command);
        const ProgramRun r = runVoxira(command);
        expectRefused(r, 1);
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    }
    struct stat st {};
    ASSERT_EQ(::lstat(full.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_TRUE(strays(s.dir, {"full"}).empty());
}

TEST(Output, FoldersAreRefusedBeforeAnyWork) {
    Scratch s;
    fs::create_directory(s.dir / "sub");
    const struct {
        fs::path target;
        std::string says;
    } cases[] = {
        {s.dir / "sub", "Is a directory"},
        {s.dir / "missing" / "frame.png", "No such file or directory"},
    };
    for (const auto &c : cases)
        for (const char *command : {"render -o ", "turntable --frames 2 -o ", "export -o "}) {
            const ProgramRun r = runVoxira(command + quoted(c.target) + kSmall);
            SCOPED_TRACE(command);
            expectRefused(r, 1);
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
    EXPECT_TRUE(fs::is_empty(s.dir / "sub"));
    EXPECT_TRUE(strays(s.dir, {"sub"}).empty());
}

// An interrupt during a long turntable leaves no temporary file beside the target, and
// the program ends as the signal ends it.
TEST(Output, AnInterruptLeavesNothingBehind) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        Scratch s;
        const fs::path target = s.dir / "long.gif";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int errors = ::open((s.dir / "err").c_str(), O_WRONLY | O_CREAT, 0600);
            ::dup2(errors, STDERR_FILENO);
            // The test runner may have been started ignoring some of these signals.
            std::signal(sig, SIG_DFL);
            ::execl(VOXIRA_EXE, VOXIRA_EXE, "turntable", "--frames", "3600", "--size", "320x240", "-o",
                    target.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        // Wait for the temporary file: the writer is open and frames are going in.
        bool writing = false;
        for (int i = 0; i < 400 && !writing; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            writing = !strays(s.dir, {"err"}).empty();
        }
        EXPECT_TRUE(writing) << "no temporary file appeared";
        ::kill(child, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status << ": " << slurp(s.dir / "err");
        EXPECT_EQ(strays(s.dir, {"err"}), std::vector<std::string>{});
    }
}

// An interrupt that comes after a temporary file is made but before it is registered is
// held back until it is, whichever thread takes it: the file is still removed and the
// program still ends by the signal. Each case runs in a child process of its own.
TEST(Output, AnInterruptWhileATemporaryIsMadeStillRemovesIt) {
    struct Case {
        const char *name;
        bool otherThreadTakesIt;  // else the making thread, once it lets interrupts in again
    };
    for (const Case c : {Case{"the making thread", false}, Case{"another thread", true}}) {
        SCOPED_TRACE(c.name);
        Scratch s;
        const fs::path file = s.dir / "being-made";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGTERM, SIG_DFL);
            // Started first, so that it does not inherit the held-back interrupts.
            std::thread other;
            if (c.otherThreadTakesIt) other = std::thread([] {
                for (;;) ::pause();
            });
            {
                voxira::image::TemporaryBeingMade making;
                const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                ::kill(::getpid(), SIGTERM);
                // The other thread's handler is now waiting for the slot to settle.
                std::this_thread::sleep_for(std::chrono::milliseconds(c.otherThreadTakesIt ? 100 : 0));
                making.made(file.c_str());
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::seconds(5));
            ::_exit(3);  // the signal did not end the program
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        EXPECT_FALSE(fs::exists(file));
    }
}

// ---- Formats by name ------------------------------------------------------------------

namespace {

std::uint32_t le32(const std::string &b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
                                      static_cast<unsigned char>(b[at + 2]) << 16 |
                                      static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}

// A binary PPM as top-down RGB; empty when it is not one of `width` x `height`.
std::vector<std::uint8_t> ppmPixels(const std::string &bytes, int width, int height) {
    const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    if (!startsWith(bytes, head) || bytes.size() != head.size() + std::size_t(width) * height * 3) return {};
    return {bytes.begin() + static_cast<std::ptrdiff_t>(head.size()), bytes.end()};
}

// An 8-bit BMP with its colour table as top-down RGB; empty when the headers disagree.
std::vector<std::uint8_t> bmpPixels(const std::string &b, int width, int height) {
    if (!startsWith(b, "BM") || le32(b, 2) != b.size() || le32(b, 18) != std::uint32_t(width) ||
        le32(b, 22) != std::uint32_t(height) || (le32(b, 28) & 0xffff) != 8)
        return {};
    const std::size_t offset = le32(b, 10), row = (std::size_t(width) + 3) & ~std::size_t{3};
    if (offset + row * height != b.size()) return {};
    std::vector<std::uint8_t> rgb;
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const std::size_t entry = 54 + 4 * static_cast<unsigned char>(b[offset + y * row + x]);
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(b[entry + 2]), static_cast<std::uint8_t>(b[entry + 1]),
                                   static_cast<std::uint8_t>(b[entry])});
        }
    return rgb;
}

}  // namespace

// The same frame as PNG, PPM and BMP holds the same pixels; the width is odd, so that
// each BMP row carries padding.
TEST(Formats, EveryStillFormatHoldsTheSameFrame) {
    Scratch s;
    const std::string view = " --size 37x28 --shading phong --angles 10,50,0";
    for (const char *name : {"f.png", "f.ppm", "f.BMP"}) {
        const ProgramRun r = runVoxira("render -o " + quoted(s.dir / name) + view);
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    }
    int w = 0, h = 0;
    const std::vector<std::uint8_t> png = readRgb(s.dir / "f.png", w, h);
    ASSERT_EQ(w, 37);
    ASSERT_EQ(h, 28);
    EXPECT_EQ(ppmPixels(slurp(s.dir / "f.ppm"), w, h), png);
    EXPECT_EQ(bmpPixels(slurp(s.dir / "f.BMP"), w, h), png);
}

// --format names the format where the name does not say (standard output, a name
// without an extension), in any case; an extension the program cannot write is refused
// before any work, naming the ones it can.
TEST(Formats, ChosenByNameOrRefused) {
    Scratch s;
    ProgramRun r = runShell("$VOXIRA render -o - --format BMP" + kSmall + " | cat");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(startsWith(r.out, "BM"));
    r = runVoxira("render -o " + quoted(s.dir / "plain") + " --format ppm" + kSmall);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(startsWith(slurp(s.dir / "plain"), "P6\n64 48\n"));
    r = runVoxira("turntable --frames 2 -o " + quoted(s.dir / "spin") + kSmall);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(startsWith(slurp(s.dir / "spin"), "GIF89a"));
    fs::remove(s.dir / "plain");
    fs::remove(s.dir / "spin");

    const struct {
        std::string command;
        std::string says;
    } refused[] = {
        {"render -o " + quoted(s.dir / "x.jpg"), ".png, .ppm or .bmp"},
        {"render -o " + quoted(s.dir / "x.png") + " --format tiff", ".png, .ppm or .bmp"},
        {"turntable -o " + quoted(s.dir / "x.png"), ".gif"},
        {"audit --heatmap " + quoted(s.dir / "h.gif"), ".png, .ppm or .bmp"},
        {"view --screenshot " + quoted(s.dir / "shot.jpg"), ".png"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.command);
        r = runVoxira(c.command + kSmall, 20);
        expectRefused(r, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_TRUE(fs::is_empty(s.dir));
}
