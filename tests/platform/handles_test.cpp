// handles_test.cpp: device contexts and pens named by small handles, the limits of
// their tables, and calls on handles that name nothing.
#include <gtest/gtest.h>

#include <vector>

#include "platform/surface_fixture.h"

namespace voxira::test {
namespace {

// Checks that calls report failure with 0 and leave pictures and selections alone when a handle is
// stale, out of range or of the wrong kind, and that full tables refuse new entries. The tests
// share the library's context and pen tables, so each gives back what it creates: a leftover would
// upset the exact pen counts and the loops that fill a table to its limit. TestSurface ties a
// context to a scope, which is how a dead handle is obtained here and how a context is ended while
// its pen is still selected.
int16_t destroyedSurface() {
    TestSurface s(4, 4, -4, 4, 0);
    return s.dc();  // destroyed when s goes
}

TEST(DeviceContextHandles, NothingNamedMakesEveryCallFailAndTouchesNoMemory) {
    // Created before the stale handle and alive throughout, so that handle cannot be the target's
    // own.
    TestSurface target(8, 6, -6, 8, 1);
    const int16_t gone = destroyedSurface();
    const auto palette = testPalette();
    const VoxiraPoint line[] = {{0, 0}, {7, 5}};
    for (int16_t dc : {int16_t{0}, int16_t{-1}, int16_t{VOXIRA_MAX_SURFACES + 1}, int16_t{VOXIRA_STOCK_PEN},
                       int16_t{12345}, gone}) {
        SCOPED_TRACE(dc);
        VoxiraRect rect{};
        EXPECT_EQ(voxira_pat_blt(dc, 0, 0, 8, 6, VOXIRA_BLACKNESS), 0);
        EXPECT_EQ(voxira_select_object(dc, VOXIRA_STOCK_PEN), 0);
        EXPECT_EQ(voxira_polyline(dc, line, 2), 0);
        // The bad handle is tried as the destination, then as the source; only the second could
        // alter the target, whose pixels must all still be 1 after the loop.
        EXPECT_EQ(voxira_bit_blt(dc, 0, 0, 8, 6, target.dc(), 0, 0), 0);
        EXPECT_EQ(voxira_bit_blt(target.dc(), 0, 0, 8, 6, dc, 0, 0), 0);
        EXPECT_EQ(voxira_set_palette(dc, palette.data()), 0);
        EXPECT_EQ(voxira_last_copy_rect(dc, &rect), 0);
        EXPECT_EQ(voxira_destroy_dc(dc), 0);
    }
    for (uint8_t v : target.picture(6)) EXPECT_EQ(v, 1);
    EXPECT_TRUE(target.intact());
}

TEST(DeviceContextHandles, CreationRefusesWhatCannotBeASurface) {
    auto palette = testPalette();
    // Exactly 4 rows at a pitch of 4, so each call below has just one unacceptable argument.
    uint8_t bytes[16] = {};
    EXPECT_EQ(voxira_create_bitmap_dc(4, 4, -4, 4, nullptr, palette.data()), 0);
    EXPECT_EQ(voxira_create_bitmap_dc(4, 4, -4, 4, bytes, nullptr), 0);
    EXPECT_EQ(voxira_create_bitmap_dc(0, 4, -4, 4, bytes, palette.data()), 0);
    EXPECT_EQ(voxira_create_window_dc(4, -1, -4, 4, bytes, palette.data()), 0);
}

TEST(DeviceContextHandles, AFullTableRefusesCreationUntilOneIsDestroyed) {
    auto palette = testPalette();
    uint8_t bytes[16] = {};
    std::vector<int16_t> made;
    for (int i = 0; i < VOXIRA_MAX_SURFACES; ++i) {
        made.push_back(voxira_create_bitmap_dc(4, 4, -4, 4, bytes, palette.data()));
        ASSERT_NE(made.back(), 0) << i;
    }
    // A window context is refused by a table full of bitmap contexts: both kinds count against one
    // limit.
    EXPECT_EQ(voxira_create_window_dc(4, 4, -4, 4, bytes, palette.data()), 0);
    EXPECT_NE(voxira_destroy_dc(made.back()), 0);
    made.back() = voxira_create_window_dc(4, 4, -4, 4, bytes, palette.data());
    EXPECT_NE(made.back(), 0);
    for (int16_t dc : made) EXPECT_NE(voxira_destroy_dc(dc), 0);
}

TEST(PenHandles, SelectReturnsThePreviousPenAndDeleteKeepsASelectedPen) {
    TestSurface s(8, 6, -6, 8, 1);
    const int16_t pen = voxira_create_pen(VOXIRA_PS_SOLID, 1, VOXIRA_RGB(255, 0, 0));
    ASSERT_NE(pen, 0);
    // The stock pen is not counted.
    EXPECT_EQ(voxira_live_pens(), 1);
    EXPECT_EQ(voxira_select_object(s.dc(), pen), VOXIRA_STOCK_PEN);  // a fresh context holds the stock pen
    EXPECT_EQ(voxira_delete_object(pen), 0);                         // still selected: kept
    // Selecting another pen is what releases this one, so the delete that just failed now
    // succeeds.
    EXPECT_EQ(voxira_select_object(s.dc(), VOXIRA_STOCK_PEN), pen);
    EXPECT_NE(voxira_delete_object(pen), 0);
    EXPECT_EQ(voxira_delete_object(pen), 0);  // already gone
    EXPECT_EQ(voxira_live_pens(), 0);
    EXPECT_EQ(voxira_delete_object(VOXIRA_STOCK_PEN), 0);
}

TEST(PenHandles, PensThatAreNotPensChangeNoSelection) {
    TestSurface s(8, 6, -6, 8, 1);
    const int16_t gone = voxira_create_pen(VOXIRA_PS_SOLID, 1, 0);
    ASSERT_NE(voxira_delete_object(gone), 0);
    // No pen is created after the deletion, so the deleted handle cannot have been given out
    // again.
    for (int16_t pen : {int16_t{0}, gone, s.dc(), int16_t{VOXIRA_STOCK_PEN + 1 + VOXIRA_MAX_PENS}, int16_t{-7}}) {
        SCOPED_TRACE(pen);
        EXPECT_EQ(voxira_select_object(s.dc(), pen), 0);
        EXPECT_EQ(voxira_delete_object(pen), 0);
    }
    // Getting the stock pen back proves that no refused call replaced the selection.
    EXPECT_EQ(voxira_select_object(s.dc(), VOXIRA_STOCK_PEN), VOXIRA_STOCK_PEN);
}

TEST(PenHandles, OnlySolidPensAndAFullTableRefusesCreation) {
    EXPECT_EQ(voxira_create_pen(1, 1, 0), 0);
    std::vector<int16_t> pens;
    for (int i = 0; i < VOXIRA_MAX_PENS; ++i) {
        pens.push_back(voxira_create_pen(VOXIRA_PS_SOLID, 1, 0));
        ASSERT_NE(pens.back(), 0) << i;
    }
    // The stock pen takes none of the VOXIRA_MAX_PENS places, since that many creations succeeded
    // first.
    EXPECT_EQ(voxira_create_pen(VOXIRA_PS_SOLID, 1, 0), 0);
    for (int16_t pen : pens) EXPECT_NE(voxira_delete_object(pen), 0);
    EXPECT_EQ(voxira_live_pens(), 0);
}

TEST(PenHandles, DestroyingAContextReleasesItsPen) {
    // Made outside the inner scope so that it outlives the context that selects it.
    const int16_t pen = voxira_create_pen(VOXIRA_PS_SOLID, 1, 0);
    {
        TestSurface s(8, 6, -6, 8, 1);
        ASSERT_EQ(voxira_select_object(s.dc(), pen), VOXIRA_STOCK_PEN);
    }
    EXPECT_NE(voxira_delete_object(pen), 0);
}

}  // namespace
}  // namespace voxira::test
