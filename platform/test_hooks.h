/* test_hooks.h: the null platform's log of the drawing calls as they are made, and
 * the count of live pens, for tests. Internal: the shipped library is built without
 * them (record() below does nothing); the voxira_platform_hooks library that the
 * platform and rendering tests and the fuzz harnesses link is built with
 * VOXIRA_PLATFORM_TEST_HOOKS.
 */
#ifndef VOXIRA_PLATFORM_TEST_HOOKS_H
#define VOXIRA_PLATFORM_TEST_HOOKS_H

#include <stdint.h>

#include "voxira/platform.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum VoxiraCallKind {
    VOXIRA_CALL_PAT_BLT = 1,
    VOXIRA_CALL_CREATE_PEN,
    VOXIRA_CALL_SELECT_OBJECT,
    VOXIRA_CALL_DELETE_OBJECT,
    VOXIRA_CALL_POLYLINE,
    VOXIRA_CALL_BIT_BLT
} VoxiraCallKind;

/* One call: its arguments in order (handles, coordinates, counts; the colour of a
 * pen and the operation of a clear in `value`), its result, and up to eight
 * polyline points. */
typedef struct VoxiraCall {
    VoxiraCallKind kind;
    int16_t args[8];
    uint32_t value;
    int16_t result;
    int16_t pointCount;
    VoxiraPoint points[8];
} VoxiraCall;

typedef void (*VoxiraRecorder)(const VoxiraCall *call, void *user);

/* Calls `recorder` after every drawing call, until replaced; null stops recording. */
VOXIRA_PLATFORM_API void voxira_set_recorder(VoxiraRecorder recorder, void *user);

/* Pens alive now, the stock pen not counted: shows a leak. */
VOXIRA_PLATFORM_API int16_t voxira_live_pens(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VOXIRA_PLATFORM_TEST_HOOKS_H */
