// surface_fixture.h: guarded host bitmaps behind device contexts, a palette whose
// black, white and red sit at telling indices, a log of the drawing calls, and
// PNG dumps of frames.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/test_hooks.h"
#include "support/guarded.h"

#if __has_include("host/image/png.h")
#include "host/image/png.h"
#define VOXIRA_TEST_PNG 1
#endif

namespace voxira::test {

// Mid grey everywhere except the entries the platform must find by colour; index 0
// is deliberately not black, so that a missing lookup shows.
inline constexpr uint8_t kBlack = 5, kWhite = 200, kRed = 77, kGridGrey = 248;

inline std::array<uint8_t, 768> testPalette() {
    std::array<uint8_t, 768> p{};
    for (int i = 0; i < 256; ++i) {
        const uint8_t v = static_cast<uint8_t>(96 + (i % 64));
        p[3 * i] = v;
        p[3 * i + 1] = v;
        p[3 * i + 2] = v;
    }
    auto set = [&](int i, uint8_t r, uint8_t g, uint8_t b) {
        p[3 * i] = r;
        p[3 * i + 1] = g;
        p[3 * i + 2] = b;
    };
    set(kBlack, 10, 0, 0);
    set(kWhite, 250, 250, 250);
    set(kRed, 240, 10, 10);
    set(kGridGrey, 180, 180, 60);
    return p;
}

// A host bitmap of max(|dibHeight|, height - 3) rows of `pitch` bytes, guarded on
// both sides, with a device context over it for the fixture's lifetime.
class TestSurface {
public:
    TestSurface(int16_t width, int16_t height, int32_t dibHeight, int32_t pitch, uint8_t fill,
                bool window = false)
        : width_(width), height_(height), dibHeight_(dibHeight), pitch_(pitch),
          bytes_(static_cast<size_t>(rows() * (pitch > 0 ? pitch : 0)), fill), palette_(testPalette()) {
        dc_ = window ? voxira_create_window_dc(height, width, dibHeight, pitch, bytes_.data(), palette_.data())
                     : voxira_create_bitmap_dc(height, width, dibHeight, pitch, bytes_.data(), palette_.data());
    }
    TestSurface(const TestSurface &) = delete;
    TestSurface &operator=(const TestSurface &) = delete;
    ~TestSurface() { voxira_destroy_dc(dc_); }

    int16_t dc() const { return dc_; }
    int16_t width() const { return width_; }
    int16_t height() const { return height_; }
    int32_t dibHeight() const { return dibHeight_; }
    int32_t pitch() const { return pitch_; }
    uint8_t *bits() { return bytes_.data(); }
    const std::array<uint8_t, 768> &palette() const { return palette_; }
    bool intact() const { return bytes_.intact(); }
    size_t size() const { return bytes_.size(); }

    int64_t rows() const {
        const int64_t stored = dibHeight_ < 0 ? -int64_t{dibHeight_} : int64_t{dibHeight_};
        return stored > height_ - 3 ? stored : height_ - 3;
    }
    int64_t offset(int x, int y) const {
        return (dibHeight_ > 0 ? int64_t{dibHeight_} - 1 - y : int64_t{y}) * pitch_ + x;
    }
    uint8_t at(int x, int y) const { return bytes_[static_cast<size_t>(offset(x, y))]; }
    void set(int x, int y, uint8_t v) { bytes_[static_cast<size_t>(offset(x, y))] = v; }

    // The picture as rows of bytes, top row first: what the frame shows.
    std::vector<uint8_t> picture(int rowsShown) const {
        std::vector<uint8_t> out;
        for (int y = 0; y < rowsShown; ++y)
            for (int x = 0; x < width_; ++x) out.push_back(at(x, y));
        return out;
    }

    // Writes the picture to $VOXIRA_TEST_OUT/<name>.png; nothing when it is unset.
    void save(const std::string &name, int rowsShown) const {
#ifdef VOXIRA_TEST_PNG
        const char *dir = std::getenv("VOXIRA_TEST_OUT");
        if (dir == nullptr || *dir == '\0') return;
        std::error_code ignored;
        std::filesystem::create_directories(dir, ignored);
        image::Palette pal;
        for (int i = 0; i < 256; ++i) pal[i] = {palette_[3 * i], palette_[3 * i + 1], palette_[3 * i + 2]};
        const std::vector<uint8_t> pixels = picture(rowsShown);
        image::PaletteImage img{width_, rowsShown, width_, pixels.data(), &pal};
        (void)image::writePng(std::string(dir) + "/" + name + ".png", img);
#else
        (void)name;
        (void)rowsShown;
#endif
    }

private:
    int16_t width_, height_;
    int32_t dibHeight_, pitch_;
    Guarded<uint8_t> bytes_;
    std::array<uint8_t, 768> palette_;
    int16_t dc_ = 0;
};

// Records every drawing call while alive.
class CallLog {
public:
    CallLog() { voxira_set_recorder(&CallLog::add, this); }
    CallLog(const CallLog &) = delete;
    CallLog &operator=(const CallLog &) = delete;
    ~CallLog() { voxira_set_recorder(nullptr, nullptr); }

    const std::vector<VoxiraCall> &calls() const { return calls_; }
    std::vector<VoxiraCallKind> kinds() const {
        std::vector<VoxiraCallKind> k;
        for (const VoxiraCall &c : calls_) k.push_back(c.kind);
        return k;
    }
    std::vector<VoxiraCall> of(VoxiraCallKind kind) const {
        std::vector<VoxiraCall> out;
        for (const VoxiraCall &c : calls_)
            if (c.kind == kind) out.push_back(c);
        return out;
    }

private:
    static void add(const VoxiraCall *call, void *self) { static_cast<CallLog *>(self)->calls_.push_back(*call); }
    std::vector<VoxiraCall> calls_;
};

}  // namespace voxira::test
