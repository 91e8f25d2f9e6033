// surface.cpp: the table of device contexts over host bitmaps, and the host's calls
// that make, repaint and end them.
#include <cstring>

#include "platform/tables.h"

namespace voxira::platform {

namespace {

// Handle n lives in slot n - 1, and `live` alone tells whether a slot is taken.
Surface surfaces[VOXIRA_MAX_SURFACES];

// Handle 0 falls outside the range and gives -1, which lets createSurface return 0 for failure.
int slotOf(int16_t dc) { return dc >= 1 && dc <= VOXIRA_MAX_SURFACES ? dc - 1 : -1; }

}  // namespace

// A matchedIndex of -1 means no answer is kept, so the test of it must stand beside the colour's:
// matchedRgb starts as 0, which is also black.
uint8_t Surface::nearest(uint32_t rgb) {
    if (matchedIndex >= 0 && matchedRgb == rgb) return static_cast<uint8_t>(matchedIndex);
    // Red is the low byte: 0x000000FF gives r = 255, g = 0, b = 0.
    const int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    int best = 0;
    int32_t bestDistance = INT32_MAX;
    for (int i = 0; i < 256; ++i) {
        const int dr = palette[3 * i] - r, dg = palette[3 * i + 1] - g, db = palette[3 * i + 2] - b;
        // At most 3 * 255 * 255 = 195075, so the sum cannot overflow.
        const int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    matchedRgb = rgb;
    matchedIndex = best;
    return static_cast<uint8_t>(best);
}

Surface *findSurface(int16_t dc) {
    const int slot = slotOf(dc);
    // A destroyed handle gives null only until createSurface takes its slot again; the same number
    // then names the new surface.
    return slot >= 0 && surfaces[slot].live ? &surfaces[slot] : nullptr;
}

bool penSelected(int16_t pen) {
    for (const Surface &s : surfaces)
        if (s.live && s.pen == pen) return true;
    return false;
}

int16_t createSurface(int16_t height, int16_t width, int32_t dibHeight, int32_t pitch,
                      uint8_t *bits, const uint8_t *palette) {
    // dibHeight and pitch are taken as given; Surface::offset counts rows from the bottom only for
    // a positive dibHeight.
    if (bits == nullptr || palette == nullptr || height <= 0 || width <= 0) return 0;
    for (int slot = 0; slot < VOXIRA_MAX_SURFACES; ++slot) {
        Surface &s = surfaces[slot];
        if (s.live) continue;
        // Starting from a fresh record puts back the stock pen, an empty lastCopy and no kept
        // colour match.
        s = Surface{};
        s.live = true;
        s.height = height;
        s.width = width;
        s.dibHeight = dibHeight;
        s.pitch = pitch;
        s.bits = bits;
        // The palette is copied, so the caller may reuse its array, but `bits` stays a pointer
        // into the host's memory and must outlive the surface.
        std::memcpy(s.palette, palette, kPaletteBytes);
        return static_cast<int16_t>(slot + 1);
    }
    // Every slot is live.
    return 0;
}

#if defined(VOXIRA_PLATFORM_TEST_HOOKS)
namespace {
VoxiraRecorder recorder = nullptr;
void *recorderUser = nullptr;
}  // namespace

void record(const VoxiraCall &call) {
    if (recorder != nullptr) recorder(&call, recorderUser);
}
#endif

}  // namespace voxira::platform

using namespace voxira::platform;

extern "C" {

VOXIRA_PLATFORM_API int16_t voxira_create_bitmap_dc(int16_t height, int16_t width,
                                                    int32_t dibHeight, int32_t pitch,
                                                    uint8_t *bits, const uint8_t *palette) {
    return createSurface(height, width, dibHeight, pitch, bits, palette);
}

// A window is a surface like any other: the host decides how its bytes are shown.
VOXIRA_PLATFORM_API int16_t voxira_create_window_dc(int16_t height, int16_t width,
                                                    int32_t dibHeight, int32_t pitch,
                                                    uint8_t *bits, const uint8_t *palette) {
    return createSurface(height, width, dibHeight, pitch, bits, palette);
}

VOXIRA_PLATFORM_API int16_t voxira_set_palette(int16_t dc, const uint8_t *palette) {
    Surface *s = findSurface(dc);
    if (s == nullptr || palette == nullptr) return 0;
    std::memcpy(s->palette, palette, kPaletteBytes);
    // The kept index was found in the old palette; without this, nearest() would return it again
    // for the same colour.
    s->matchedIndex = -1;
    return 1;
}

VOXIRA_PLATFORM_API int16_t voxira_destroy_dc(int16_t dc) {
    Surface *s = findSurface(dc);
    // Destroying a handle twice in a row returns 0 the second time.
    if (s == nullptr) return 0;
    *s = Surface{};  // releases its pen too
    return 1;
}

VOXIRA_PLATFORM_API int16_t voxira_last_copy_rect(int16_t dc, VoxiraRect *out) {
    const Surface *s = findSurface(dc);
    if (s == nullptr || out == nullptr) return 0;
    *out = s->lastCopy;
    return 1;
}

#if defined(VOXIRA_PLATFORM_TEST_HOOKS)
VOXIRA_PLATFORM_API void voxira_set_recorder(VoxiraRecorder fn, void *user) {
    recorder = fn;
    recorderUser = user;
}
#endif

}  // extern "C"
