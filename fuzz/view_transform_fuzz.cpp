// view_transform_fuzz.cpp: the turn and projection of the model, the zoom and the
// screen conversion, over vertex arrays and trig tables of exactly the size handed.
//
// In the host's contract: angles non-negative and below twice the trig tables' length
// (the tables hold 1..1024 entries of any int32), `count` at most the records of the
// arrays, distinct model and view arrays. Any table values, moves, eye points, scales
// (0, negative, NaN, infinite) and vertex values, so every sum and product wraps.
// Deliberately outside it: a `count` of 0 or below, which must write nothing.
// Checked: no write outside the arrays, the model, the tables and the records past
// `count` untouched, the matrix written even for no vertices, a vertex at the eye's
// depth placed on the eye point, the zoom and the conversion leaving depth and normals.
#include <cstdint>

#include "fuzz/support/harness.h"
#include "scene/fixed.h"
#include "voxira/voxira1.h"

using namespace voxira;
using namespace voxira::fuzz;

namespace {

int16_t countFor(Input &in, std::size_t records) {
    if (in.in<int>(0, 7) == 0) return in.in<int16_t>(INT16_MIN, 0);
    return static_cast<int16_t>(in.in<std::size_t>(0, records));
}

void fillVertices(Input &in, Exact<VertexRecord> &v) {
    const bool wide = in.flag();
    for (std::size_t i = 0; i < v.size(); ++i) {
        VertexRecord &r = v[i];
        if (wide) {
            r = {in.any<int16_t>(), in.any<int16_t>(), in.any<int16_t>(),
                 in.any<int16_t>(), in.any<int16_t>(), in.any<int16_t>()};
        } else {
            r = {in.coordinate(), in.coordinate(), in.coordinate(),
                 in.in<int16_t>(-1024, 1024), in.in<int16_t>(-1024, 1024), in.in<int16_t>(-1024, 1024)};
        }
    }
}

void turn(Input &in) {
    const std::size_t tableLength = in.in<std::size_t>(1, 1024);
    Exact<int32_t> cosTable(tableLength), sinTable(tableLength);
    const bool wideTable = in.flag();
    for (std::size_t i = 0; i < tableLength; ++i) {
        cosTable[i] = wideTable ? in.any<int32_t>() : in.in<int32_t>(-1024, 1024);
        sinTable[i] = wideTable ? in.any<int32_t>() : in.in<int32_t>(-1024, 1024);
    }
    const int16_t angleLimit = static_cast<int16_t>(2 * tableLength - 1);
    const int16_t angleX = in.in<int16_t>(0, angleLimit), angleY = in.in<int16_t>(0, angleLimit),
                  angleZ = in.in<int16_t>(0, angleLimit);
    const int16_t eyeX = in.coordinate(), eyeY = in.coordinate(), eyeZ = in.coordinate();
    const int16_t perspective = in.hostFlag();
    const int16_t moveX = in.coordinate(), moveY = in.coordinate(), moveZ = in.coordinate();

    const std::size_t records = in.in<std::size_t>(0, 64);
    Exact<VertexRecord> model(records), view(records);
    fillVertices(in, model);
    view.fillFrom(in.raw());
    const int16_t count = countFor(in, records);
    Exact<int32_t> matrix(9);

    const Snapshot modelBefore(model), cosBefore(cosTable), sinBefore(sinTable), viewBefore(view);
    CROTATEZYX(view.data(), model.data(), cosTable.data(), sinTable.data(), matrix.data(), angleX, angleY,
               angleZ, eyeX, eyeY, eyeZ, count, perspective, moveX, moveY, moveZ);
    FUZZ_UNTOUCHED(modelBefore, "the model array");
    FUZZ_UNTOUCHED(cosBefore, "the cosine table");
    FUZZ_UNTOUCHED(sinBefore, "the sine table");
    FUZZ_CHECK(matrix[6] == sinTable[angleY >> 1], "M6 is the y turn's sine, copied");

    const std::size_t written = count > 0 ? static_cast<std::size_t>(count) : 0;
    FUZZ_CHECK(viewBefore.sameFrom(written * sizeof(VertexRecord)), "a view record past count was written");
    if (perspective != VOXIRA_TRUE) return;
    const int32_t *m = matrix.data();
    for (std::size_t i = 0; i < written; ++i) {
        const int32_t x = add16(model[i].x, moveX), y = add16(model[i].y, moveY), z = add16(model[i].z, moveZ);
        const int16_t turnedZ = wrap16(fixedRescale(add32(sub32(mul32(x, m[6]), mul32(y, m[7])), mul32(z, m[8]))));
        FUZZ_CHECK(view[i].z == turnedZ, "projection changed the depth");
        if (turnedZ == eyeZ) FUZZ_CHECK(view[i].x == eyeX && view[i].y == eyeY, "a vertex at the eye's depth");
    }
}

void zoom(Input &in) {
    const std::size_t records = in.in<std::size_t>(0, 64);
    Exact<VertexRecord> view(records);
    fillVertices(in, view);
    const int16_t count = countFor(in, records);
    const int32_t scale = in.flag() ? in.any<int32_t>() : in.in<int32_t>(-4096, 4096);
    const Snapshot before(view);
    CVIEWSCALE(view.data(), count, scale);
    const auto *old = reinterpret_cast<const VertexRecord *>(before.before());
    for (std::size_t i = 0; i < records; ++i) {
        const bool scaled = count > 0 && i < static_cast<std::size_t>(count);
        FUZZ_CHECK(view[i].z == old[i].z && view[i].nx == old[i].nx && view[i].ny == old[i].ny &&
                       view[i].nz == old[i].nz,
                   "the zoom changed depth or normal");
        if (!scaled) FUZZ_CHECK(view[i].x == old[i].x && view[i].y == old[i].y, "a record past count was zoomed");
    }
}

void convert(Input &in) {
    const std::size_t records = in.in<std::size_t>(0, 64);
    Exact<VertexRecord> view(records);
    fillVertices(in, view);
    Exact<ScreenPoint> points(records);
    points.fillFrom(in.raw());
    const int16_t count = countFor(in, records);
    const float scaleX = in.scale(), scaleY = in.scale();
    const int16_t viewLeft = in.coordinate(), viewTop = in.coordinate();
    const Snapshot viewBefore(view), pointsBefore(points);
    CCONVERTSCREEN(view.data(), points.data(), count, scaleX, scaleY, viewLeft, viewTop);
    FUZZ_UNTOUCHED(viewBefore, "the view array");
    const std::size_t written = count > 0 ? static_cast<std::size_t>(count) : 0;
    FUZZ_CHECK(pointsBefore.sameFrom(written * sizeof(ScreenPoint)), "a screen point past count was written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    switch (in.in<int>(0, 2)) {
    case 0: turn(in); break;
    case 1: zoom(in); break;
    default: convert(in); break;
    }
    return 0;
}
