// extended_phong_test.cpp: the Phong light's quotient in the software extended precision
// other machines use, against the x87 format, over normals whose quotient lies close to
// a whole number (where the rounding of the quotient decides the truncation) and a sweep.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <random>

#include "render/shade.h"

namespace {

using voxira::phongTableIndex;
using voxira::SoftExtended;

TEST(PhongTableIndex, SoftwareExtendedMatchesTheHardware) {
    if (LDBL_MANT_DIG != 64) GTEST_SKIP() << "no x87 format on this machine";
    auto check = [](int32_t nx, int32_t ny, int32_t nz, int32_t lx, int32_t ly, int32_t lz) {
        const int32_t n[3] = {nx, ny, nz};
        const long double hardware[3] = {static_cast<long double>(lx), static_cast<long double>(ly),
                                         static_cast<long double>(lz)};
        const SoftExtended software[3] = {lx, ly, lz};
        ASSERT_EQ(phongTableIndex(n, hardware), phongTableIndex(n, software))
            << nx << " " << ny << " " << nz << " / " << lx << " " << ly << " " << lz;
    };
    // Along an axis, and a unit or two off it at every scale: quotients a hair from 1024.
    for (int shift = 0; shift <= 30; ++shift)
        for (int32_t off : {0, 1, -1, 2, 3}) {
            const int32_t big = int32_t{1} << shift;
            check(big, off, 0, 1024, 0, 0);
            check(big - 1, off, off, 0, 0, 0);
            check(-big, off, 1, -724, 0, 724);
            check(big, big, off, 724, 724, 0);
        }
    std::mt19937 rng(9);
    for (int k = 0; k < 200000; ++k) {
        const auto part = [&] { return static_cast<int32_t>(static_cast<uint32_t>(rng())) >> (1 + rng() % 31); };
        const auto light = [&] { return static_cast<int32_t>(rng() % 2049) - 1024; };
        check(part(), part(), part(), light(), light(), light());
    }
}

}  // namespace
