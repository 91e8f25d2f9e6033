// prepare.h: turns any mesh into what the libraries accept: convex polygons of 3 to 7
// vertices wound to face outward, normals of length 1024, 16-bit coordinates centred
// on the origin, and counts within the limits of the chosen ordering.
#pragma once

#include "host/mesh.h"
#include "voxira/records.h"

#include <cstddef>
#include <string>
#include <vector>

namespace voxira::host {

struct PrepareOptions {
    int radius = 4096;          // model units from the centre to the farthest vertex
    int maxPolygons = 32767;    // polygon numbers are 16-bit
    int maxVertices = 32767;    // so are vertex numbers
    double creaseDegrees = 40;  // faces meeting at a sharper angle keep separate normals
};

struct PrepareReport {
    std::size_t sourcePositions = 0;
    std::size_t sourceFaces = 0;
    std::size_t convexFaces = 0;       // kept as they were (up to rounding)
    std::size_t splitFaces = 0;        // convex but over 7 vertices, cut into fans
    std::size_t triangulatedFaces = 0; // concave or not flat, cut into triangles
    std::size_t droppedFaces = 0;      // under 3 corners, or no area left once in model units
    std::size_t repairedFaces = 0;     // came back to a corner: cut there into loops, repeats left out
    std::size_t repeatedFaces = 0;     // the same corners the same way round as an earlier face: left out
    std::size_t reorientedFaces = 0;   // wound inward by the file and turned
    std::size_t backSides = 0;         // faces of open surfaces given a reversed twin
    bool simplified = false;
    std::size_t simplifiedFrom = 0;    // polygons before simplification
    struct MeshCut {
        std::uint32_t mesh = 0;        // the file's mesh number (SourceMesh::meshNames)
        std::size_t from = 0, to = 0;  // its triangles before and after
    };
    std::vector<MeshCut> simplifiedMeshes;  // the meshes simplification cut, the others kept whole
    std::size_t meshesKeptWhole = 0;
    Vec3 sourceMin, sourceMax;         // bounds in the file's units
    double scale = 1;                  // model units per file unit
};

struct PreparedModel {
    std::string name;
    std::vector<VertexRecord> vertices;
    std::vector<PolygonRecord> polygons;
    std::vector<std::uint32_t> polygonMesh;  // the file's mesh (object) each polygon comes from
    std::vector<std::uint32_t> faceMesh;     // the same by the file's face number (a polygon's hostData)
    std::vector<image::Rgb> bandColours;  // colour of band b; empty for the default set
    int radius = 0;
    PrepareReport report;
};

struct PrepareResult {
    bool ok = false;
    std::string error;
    PreparedModel model;
};

PrepareResult prepare(const SourceMesh &mesh, const PrepareOptions &options);

}  // namespace voxira::host
