// rotate.cpp: model to view: translate, turn positions and normals, project through the eye.
#include <limits>

#include "view/view.h"
#include "voxira/voxira1.h"

namespace voxira::view {

void buildMatrix(Turn a, Turn b, Turn c, int32_t m[9]) {
    const int32_t t1 = fixedRescale(mul32(a.s, b.s));
    const int32_t t2 = fixedRescale(mul32(a.c, b.s));
    m[0] = fixedRescale(mul32(b.c, c.c));
    m[1] = fixedRescale(add32(mul32(t1, c.c), mul32(a.c, c.s)));
    m[2] = fixedRescale(sub32(mul32(a.s, c.s), mul32(t2, c.c)));
    m[3] = fixedRescale(mul32(b.c, c.s));
    m[4] = fixedRescale(sub32(mul32(a.c, c.c), mul32(t1, c.s)));
    m[5] = fixedRescale(add32(mul32(a.s, c.c), mul32(t2, c.s)));
    m[6] = b.s;  // already 1024 = 1.0: no product, no shift
    m[7] = fixedRescale(mul32(a.s, b.c));
    m[8] = fixedRescale(mul32(a.c, b.c));
}

// The quotient is the exact product of numerator and reciprocal, rounded once to
// single precision. A numerator below 2^29 times the 24-bit reciprocal fits the 53
// bits of a double exactly; a wider one needs extended precision to stay exact.
static_assert(std::numeric_limits<long double>::digits >= 56, "exact 32 x 24-bit product");
constexpr int32_t kExactInDouble = int32_t{1} << 29;

inline float singleQuotient(int32_t numerator, float reciprocal) {
    if (numerator > -kExactInDouble && numerator < kExactInDouble)
        return static_cast<float>(static_cast<double>(numerator) * reciprocal);
    return static_cast<float>(static_cast<long double>(numerator) * reciprocal);
}

int16_t projectAxis(int16_t eyeAxis, int16_t axis, int16_t z, int16_t eyeZ, float reciprocal) {
    const int32_t numerator = sub32(mul32(eyeAxis, z), mul32(eyeZ, axis));
    return wrap16(roundHalfAwayFromZero(singleQuotient(numerator, reciprocal)));
}

void turnRecordsPlain(VertexRecord *out, const VertexRecord *in, int count, const int32_t m[9], Move move) {
    const int32_t minusM3 = neg32(m[3]), minusM7 = neg32(m[7]);
    for (int n = count; n > 0; --n, ++in, ++out) {
        const int16_t x = add16(in->x, move.x), y = add16(in->y, move.y), z = add16(in->z, move.z);
        const int16_t nx = in->nx, ny = in->ny, nz = in->nz;
        out->x = turnRow(x, y, z, m[0], m[1], m[2]);
        out->y = turnRow(x, y, z, minusM3, m[4], m[5]);
        out->z = turnRow(x, y, z, m[6], minusM7, m[8]);
        out->nx = turnRow(nx, ny, nz, m[0], m[1], m[2]);
        out->ny = turnRow(nx, ny, nz, minusM3, m[4], m[5]);
        out->nz = turnRow(nx, ny, nz, m[6], minusM7, m[8]);
    }
}

void turnRecords(VertexRecord *out, const VertexRecord *in, int count, const int32_t m[9], Move move) {
    if (!turnRecordsAvx2(out, in, count, m, move)) turnRecordsPlain(out, in, count, m, move);
}

namespace {

// A vertex at the eye's depth has no projection; it is placed on the eye point,
// where every depth converges, rather than anywhere the division would throw it.
inline void projectRecord(VertexRecord &v, int16_t eyeX, int16_t eyeY, int16_t eyeZ) {
    const int16_t depth = sub16(v.z, eyeZ);
    if (depth == 0) {
        v.x = eyeX;
        v.y = eyeY;
        return;
    }
    const float reciprocal = 1.0f / static_cast<float>(depth);  // exact int16, one rounding
    v.x = projectAxis(eyeX, v.x, v.z, eyeZ, reciprocal);
    v.y = projectAxis(eyeY, v.y, v.z, eyeZ, reciprocal);
}

}  // namespace
}  // namespace voxira::view

using namespace voxira;
using namespace voxira::view;

extern "C" VOXIRA_API void CROTATEZYX(VertexRecord *view, const VertexRecord *model,
                                      const int32_t *cosTable, const int32_t *sinTable,
                                      int32_t *matrix, int16_t angleX, int16_t angleY,
                                      int16_t angleZ, int16_t eyeX, int16_t eyeY, int16_t eyeZ,
                                      int16_t count, int16_t perspective, int16_t moveX,
                                      int16_t moveY, int16_t moveZ) {
    int32_t m[9];
    buildMatrix(lookUpTurn(cosTable, sinTable, angleX), lookUpTurn(cosTable, sinTable, angleY),
                lookUpTurn(cosTable, sinTable, angleZ), m);
    for (int k = 0; k < 9; ++k) matrix[k] = m[k];

    turnRecords(view, model, count, m, Move{moveX, moveY, moveZ});
    if (perspective != VOXIRA_TRUE) return;
    VertexRecord *v = view;
    for (int n = count; n > 0; --n, ++v) projectRecord(*v, eyeX, eyeY, eyeZ);
}
