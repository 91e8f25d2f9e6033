// flat_run.h: the flat fill's walk over one run of rows. Its edges carry nothing but a
// column and an error term, so each edge travels packed in one 64-bit word and steps a
// row by one add: the run's loop keeps both edges, the row address and the stores in
// registers.
#pragma once

#include <cstdint>
#include <type_traits>

#include "render/scan.h"

namespace voxira {

// An edge's walk as column * 2^32 + (err + 2^31). The low word is the error term made
// unsigned, so EdgeWalk::stepRowAtOnce (q columns, then one more where the error left
// is not negative) becomes one compare of the low word and one add of either of two
// addends, each column and error term exactly as the walk has them: the terms stay
// far inside 32 bits, so the error never borrows from the column.
class PackedEdge {
public:
    explicit PackedEdge(const EdgeWalk &e) {
        const int64_t q = e.q, twiceDy = 2 * int64_t{e.dy};
        packed_ = e.x * kColumn + (int64_t{e.err} + kBias);
        fewer_ = e.sx * q * kColumn + 2 * int64_t{e.adx} - twiceDy * q;
        more_ = fewer_ + e.sx * kColumn - twiceDy;
        threshold_ = static_cast<uint32_t>(kBias + twiceDy * q);
    }

    int32_t x() const { return static_cast<int32_t>(packed_ >> 32); }
    // The widening rule's test, err > 0.
    bool errPositive() const { return low() > kBias; }
    void stepRow() { packed_ += low() >= threshold_ ? more_ : fewer_; }

    void storeInto(EdgeWalk &e) const {
        e.x = x();
        e.err = static_cast<int32_t>(int64_t{low()} - kBias);
    }

private:
    static constexpr int64_t kColumn = int64_t{1} << 32;
    static constexpr uint32_t kBias = uint32_t{1} << 31;

    uint32_t low() const { return static_cast<uint32_t>(packed_); }

    int64_t packed_, fewer_, more_;
    uint32_t threshold_;  // err + 2^31 at or above this takes the extra column
};

// Paints one run's spans through write(first, count) and leaves both edges on the row
// after the run, as scanByRuns's own loop does: the same widening, clipping and rows.
template <class Write>
void paintFlatRun(const RowRun &run, EdgeWalk &left, EdgeWalk &right, const PixelBuffer &buf, int64_t size,
                  const Write &write) {
    PackedEdge l(left), r(right);
    // An edge widens its end only where it moves outward (q is 0 on steep edges).
    const int32_t leftWidening = left.sx == -1 ? left.q : 0, rightWidening = right.sx == 1 ? right.q : 0;
    const bool widens = (leftWidening | rightWidening) != 0;
    const int32_t width = buf.width, rowStep = buf.rowStep();
    int32_t offset = run.offset;

    auto rows = [&](int32_t count, auto widen, auto inside) {
        if (count <= 0) return;
        // Inside the buffer the row is addressed by a pointer, stepped only to rows
        // that are painted; elsewhere by its offset, which clipSpan needs.
        uint8_t *row = inside ? buf.bits + offset : nullptr;
        for (int32_t k = 0;;) {
            int32_t xl = l.x(), xr = r.x();
            if (widen) {
                if (l.errPositive()) xl -= leftWidening;
                if (r.errPositive()) xr += rightWidening;
            }
            if (xl < 0) xl = 0;
            if (xr > width) xr = width;
            if (xl <= xr) {
                SpanRun s;
                if (inside) write(row + xl, xr - xl + 1);
                else if (clipSpan(buf, size, offset, xl, xr, s)) write(s.first, s.count);
            }
            l.stepRow();
            r.stepRow();
            if (!inside) offset = add32(offset, rowStep);
            if (++k == count) break;
            if (inside) row += rowStep;
        }
        if (inside) offset = add32(offset, mul32(count, rowStep));
    };
    auto paint = [&](int32_t count, auto widen) {
        if (run.inside) rows(count, widen, std::true_type{});
        else rows(count, widen, std::false_type{});
    };
    // The polygon's bottom row is never widened.
    const int32_t widened = run.endsAtBottom ? run.rows - 1 : run.rows;
    if (widens) paint(widened, std::true_type{});
    else paint(widened, std::false_type{});
    if (widened < run.rows) paint(1, std::false_type{});
    l.storeInto(left);
    r.storeInto(right);
}

}  // namespace voxira
