// pen.cpp: the table of pens and their selection into device contexts.
#include "platform/tables.h"

namespace voxira::platform {

namespace {

// Keeps pens in a fixed table and hands them out as 16-bit handles, each the first handle plus the
// pen's slot. A device context stores the handle, not the pen, so drawing code resolves it through
// findPen when it needs the colour. The create, select and delete calls do their work first, then
// record it, so the record carries the result.
Pen pens[VOXIRA_MAX_PENS];
const Pen stockPen{true, VOXIRA_RGB(0, 0, 0)};

// Checks the range only: the slot may be free, so callers test live themselves. kFirstPen + 255 is
// the last handle accepted; kFirstPen + 256 gives -1.
int slotOf(int16_t pen) {
    const int slot = pen - kFirstPen;
    return slot >= 0 && slot < VOXIRA_MAX_PENS ? slot : -1;
}

VoxiraCall call(VoxiraCallKind kind, int16_t a0, int16_t a1, int16_t result) {
    VoxiraCall c{};
    c.kind = kind;
    c.args[0] = a0;
    c.args[1] = a1;
    c.result = result;
    return c;
}

int16_t createPen(int16_t style, uint32_t rgb) {
    if (style != VOXIRA_PS_SOLID) return 0;
    // The lowest free slot is taken, so a deleted pen's handle can later name a new pen.
    for (int slot = 0; slot < VOXIRA_MAX_PENS; ++slot) {
        if (pens[slot].live) continue;
        pens[slot] = Pen{true, rgb};
        return static_cast<int16_t>(kFirstPen + slot);
    }
    return 0;
}

int16_t selectPen(int16_t dc, int16_t pen) {
    Surface *s = findSurface(dc);
    // Both handles are checked before the write, so a failed call leaves the old selection in
    // place.
    if (s == nullptr || findPen(pen) == nullptr) return 0;
    const int16_t previous = s->pen;
    s->pen = pen;
    return previous;
}

// A pen still selected is kept, so that no device context ever draws with a pen
// that is gone.
int16_t deletePen(int16_t pen) {
    const int slot = slotOf(pen);
    if (slot < 0 || !pens[slot].live || penSelected(pen)) return 0;
    pens[slot] = Pen{};
    return 1;
}

}  // namespace

const Pen *findPen(int16_t pen) {
    if (pen == VOXIRA_STOCK_PEN) return &stockPen;
    const int slot = slotOf(pen);
    return slot >= 0 && pens[slot].live ? &pens[slot] : nullptr;
}

}  // namespace voxira::platform

using namespace voxira::platform;

extern "C" {

// The width goes only into the record; createPen is not given it.
VOXIRA_PLATFORM_API int16_t voxira_create_pen(int16_t style, int16_t width, uint32_t rgb) {
    const int16_t pen = createPen(style, rgb);
    VoxiraCall c = call(VOXIRA_CALL_CREATE_PEN, style, width, pen);
    c.value = rgb;
    record(c);
    return pen;
}

VOXIRA_PLATFORM_API int16_t voxira_select_object(int16_t dc, int16_t object) {
    const int16_t previous = selectPen(dc, object);
    record(call(VOXIRA_CALL_SELECT_OBJECT, dc, object, previous));
    return previous;
}

VOXIRA_PLATFORM_API int16_t voxira_delete_object(int16_t object) {
    const int16_t done = deletePen(object);
    record(call(VOXIRA_CALL_DELETE_OBJECT, object, 0, done));
    return done;
}

#if defined(VOXIRA_PLATFORM_TEST_HOOKS)
VOXIRA_PLATFORM_API int16_t voxira_live_pens(void) {
    int16_t live = 0;
    for (const Pen &p : pens) live += p.live;
    return live;
}
#endif

}  // extern "C"
