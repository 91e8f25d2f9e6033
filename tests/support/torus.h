// torus.h: a generated torus the size of a large host model, with the half-degree angle
// tables, shared by the view pipeline's test and its benchmark.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "voxira/records.h"

namespace voxira::test {

inline constexpr double kPi = 3.14159265358979323846;

// Half-degree table entries: angle unit a quarter degree, one entry per two units.
struct AngleTables {
    std::vector<int32_t> cos, sin;

    AngleTables() {
        for (int k = 0; k < 720; ++k) {
            cos.push_back(static_cast<int32_t>(std::lround(1024 * std::cos(k * kPi / 360))));
            sin.push_back(static_cast<int32_t>(std::lround(1024 * std::sin(k * kPi / 360))));
        }
    }
};

// Quads only, or every fourth quad cut into a pair of triangles, so that polygons of
// either length follow one another.
enum class TorusFaces { Quads, QuadsAndTriangles };

// A torus of 100 x 60 vertices (6000 records, 72,000 bytes) with unit normals, one
// face per grid cell in cell order: 6000 quads, or 7500 polygons with the triangles.
struct Torus {
    static constexpr int kAround = 100, kAcross = 60;
    std::vector<VertexRecord> model;
    std::vector<PolygonRecord> polygons;

    explicit Torus(TorusFaces faces) {
        for (int i = 0; i < kAround; ++i)
            for (int j = 0; j < kAcross; ++j) {
                const double u = 2 * kPi * i / kAround, v = 2 * kPi * j / kAcross;
                const double ring = 1500 + 600 * std::cos(v);
                model.push_back({static_cast<int16_t>(std::lround(ring * std::cos(u))),
                                 static_cast<int16_t>(std::lround(ring * std::sin(u))),
                                 static_cast<int16_t>(std::lround(600 * std::sin(v))),
                                 static_cast<int16_t>(std::lround(1024 * std::cos(v) * std::cos(u))),
                                 static_cast<int16_t>(std::lround(1024 * std::cos(v) * std::sin(u))),
                                 static_cast<int16_t>(std::lround(1024 * std::sin(v)))});
            }
        auto at = [](int i, int j) {
            return static_cast<int16_t>((i % kAround) * kAcross + (j % kAcross));
        };
        for (int i = 0; i < kAround; ++i)
            for (int j = 0; j < kAcross; ++j) {
                const int16_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
                if (faces == TorusFaces::QuadsAndTriangles && (i + j) % 4 == 0) {
                    add({a, b, c});
                    add({a, c, d});
                } else {
                    add({a, b, c, d});
                }
            }
    }

    int16_t vertexCount() const { return static_cast<int16_t>(model.size()); }
    int16_t polygonLast() const { return static_cast<int16_t>(polygons.size() - 1); }

private:
    void add(std::initializer_list<int16_t> vertices) {
        PolygonRecord p{};
        p.last = static_cast<int16_t>(vertices.size() - 1);
        std::copy(vertices.begin(), vertices.end(), p.vertex);
        polygons.push_back(p);
    }
};

}  // namespace voxira::test
