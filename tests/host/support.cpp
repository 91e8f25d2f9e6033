// support.cpp: scratch directories, runs of the voxira program and PNG files read back,
// for the host's tests.
#include "support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace voxira::test {

Scratch::Scratch() {
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("voxira-" + std::string(test->test_suite_name()) + "-" + test->name() + "-" +
                                       std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
}

Scratch::~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
}

std::string slurp(const fs::path &file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int lines(const std::string &text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

void expectRefused(const ProgramRun &r, int status) {
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("voxira: error: ", 0), 0u) << r.err;
}

// Built up in steps: g++ 12 warns falsely (-Wrestrict) on "'" + path + "'".
std::string quoted(const fs::path &p) {
    std::string q(1, '\'');
    q += p.string();
    q += '\'';
    return q;
}

namespace {

// `command` with its output and errors caught in files, through the shell.
ProgramRun runCaught(const std::string &command, int seconds) {
    const std::string base = (fs::temp_directory_path() / ("voxira-run-" + std::to_string(::getpid()))).string();
    // timeout(1) answers 124 for a run it stopped, and passes a death by signal on as 128 + signal.
    const std::string limit = seconds > 0 ? "timeout -k 5 " + std::to_string(seconds) + " " : "";
    const std::string line = limit + command + " >" + base + ".out 2>" + base + ".err";
    const int raw = std::system(line.c_str());
    ProgramRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    if (seconds > 0 && r.status == 124) r.status = -1;
    r.out = slurp(base + ".out");
    r.err = slurp(base + ".err");
    fs::remove(base + ".out");
    fs::remove(base + ".err");
    return r;
}

}  // namespace

ProgramRun runVoxira(const std::string &args, int seconds) {
    return runCaught(std::string(VOXIRA_EXE) + " " + args, seconds);
}

ProgramRun runShell(const std::string &command, int seconds) {
    // One word for the outer shell, whatever quotes the command holds.
    std::string word = "'";
    for (char c : command) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    word += "'";
    return runCaught("env VOXIRA=" + quoted(VOXIRA_EXE) + " sh -c " + word, seconds);
}

bool pngSize(const fs::path &file, int &width, int &height) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    const bool ok = png_image_begin_read_from_file(&img, file.c_str());
    width = static_cast<int>(img.width);
    height = static_cast<int>(img.height);
    png_image_free(&img);
    return ok;
}

std::vector<std::uint8_t> readRgb(const fs::path &file, int &width, int &height) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, file.c_str())) return {};
    img.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return {};
    width = static_cast<int>(img.width);
    height = static_cast<int>(img.height);
    return rgb;
}

}  // namespace voxira::test
