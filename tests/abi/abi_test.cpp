// abi_test.cpp: the libraries as a C host sees them, through the shared objects only.
#include <gtest/gtest.h>

extern "C" int voxira_c_host_order(void);

TEST(CHost, OrdersTwoSquaresFarthestFirst) {
    // Square 1 lies at depth 200 behind square 0 at depth 100: it is painted first.
    EXPECT_EQ(voxira_c_host_order(), 10);
}
