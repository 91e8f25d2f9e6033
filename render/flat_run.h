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
        extra_ = e.sx * kColumn - twiceDy;
        threshold_ = static_cast<uint32_t>(kBias + twiceDy * q);
    }

    int32_t x() const { return static_cast<int32_t>(packed_ >> 32); }
    // The widening rule's test, err > 0.
    bool errPositive() const { return low() > kBias; }
    // The extra column is added through a mask, not a branch: which rows take it
    // follows the slope, which a branch predictor guesses badly.
    void stepRow() { step(-static_cast<int64_t>(low() >= threshold_)); }
    // The same for a steep edge (q = 0), whose threshold is the bias: the sign of the
    // low word.
    void stepSteepRow() { step(static_cast<int64_t>(static_cast<int32_t>(low())) >> 63); }

    void storeInto(EdgeWalk &e) const {
        e.x = x();
        e.err = static_cast<int32_t>(int64_t{low()} - kBias);
    }

private:
    static constexpr int64_t kColumn = int64_t{1} << 32;
    static constexpr uint32_t kBias = uint32_t{1} << 31;

    uint32_t low() const { return static_cast<uint32_t>(packed_); }
    void step(int64_t takesExtra) { packed_ += fewer_ + (extra_ & takesExtra); }

    int64_t packed_;
    int64_t fewer_;  // q columns, and the error term's change with them
    int64_t extra_;  // one column more, and its change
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

    auto rows = [&](int32_t count, auto widen, auto steep, auto inside, auto clamp) {
        if (count <= 0) return;
        const int32_t painted = count;
        // Inside the buffer the row is addressed by a pointer, stepped only to rows
        // that are painted; elsewhere by its offset, which clipSpan needs.
        uint8_t *row = inside ? buf.bits + offset : nullptr;
        for (;;) {
            int32_t xl = l.x(), xr = r.x();
            if (widen) {
                if (l.errPositive()) xl -= leftWidening;
                if (r.errPositive()) xr += rightWidening;
            }
            if (clamp) {
                if (xl < 0) xl = 0;
                if (xr > width) xr = width;
            }
            if (xl <= xr) {
                SpanRun s;
                if (inside) write(row + xl, xr - xl + 1);
                else if (clipSpan(buf, size, offset, xl, xr, s)) write(s.first, s.count);
            }
            if (steep) {
                l.stepSteepRow();
                r.stepSteepRow();
            } else {
                l.stepRow();
                r.stepRow();
            }
            if (!inside) offset = add32(offset, rowStep);
            if (--count == 0) break;
            if (inside) row += rowStep;
        }
        if (inside) offset = add32(offset, mul32(painted, rowStep));
    };
    // Where neither end can pass column 0 or `width` within the run, the run needs no
    // clamping: a left edge moving left goes at most q + 1 columns a row and widens by
    // at most q, and likewise a right edge moving right; an edge moving inward or
    // straight down stays where it starts or inside it.
    const auto reach = [&](const EdgeWalk &e) { return (int64_t{e.q} + 1) * (run.rows - 1) + e.q; };
    const int64_t lowest = left.sx == -1 ? left.x - reach(left) : left.x;
    const int64_t highest = right.sx == 1 ? right.x + reach(right) : right.x;
    const bool unclamped = run.inside && lowest >= 0 && highest <= width;
    auto paint = [&](int32_t count, auto widen, auto steep) {
        if (unclamped) rows(count, widen, steep, std::true_type{}, std::false_type{});
        else if (run.inside) rows(count, widen, steep, std::true_type{}, std::true_type{});
        else rows(count, widen, steep, std::false_type{}, std::true_type{});
    };
    // Between two steep edges nothing widens; the polygon's bottom row never does.
    const int32_t widened = run.endsAtBottom ? run.rows - 1 : run.rows;
    if (left.q == 0 && right.q == 0) paint(run.rows, std::false_type{}, std::true_type{});
    else {
        if (widens) paint(widened, std::true_type{}, std::false_type{});
        else paint(widened, std::false_type{}, std::false_type{});
        if (widened < run.rows) paint(1, std::false_type{}, std::false_type{});
    }
    l.storeInto(left);
    r.storeInto(right);
}

}  // namespace voxira
