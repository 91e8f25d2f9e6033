// flat_run.h: the flat fill's walk over one run of rows. Its edges carry nothing but a
// column and an error term, so each edge travels packed in one 64-bit word and steps a
// row by one add: the run's loop keeps both edges, the row address and the stores in
// registers.
#pragma once

#include <cstdint>
#include <type_traits>

#include "render/scan.h"

namespace voxira {

// `more` where `word` is negative, else `fewer`, by a conditional move: which rows of an
// edge take the extra column follows its slope, a pattern a branch predictor guesses
// badly, and left to itself the compiler makes a branch of one edge's choice or the
// other's.
inline int64_t ifNegative(int32_t word, int64_t more, int64_t fewer) {
#if defined(__x86_64__)
    __asm__("testl %[word], %[word]\n\tcmovs %[more], %[fewer]"
            : [fewer] "+r"(fewer)
            : [word] "r"(word), [more] "rm"(more)
            : "cc");
    return fewer;
#else
    return word < 0 ? more : fewer;
#endif
}

// An edge's walk as column * 2^32 + (err - 2 dy q + 2^31). EdgeWalk::stepRowAtOnce takes
// q columns, then one more where the error left, err - 2 dy q, is not negative: here
// where the low word's top bit is set. So a row is one test of that bit and one add of
// either of two addends, each column and error term exactly as the walk has them.
// Between rows err lies in 2 adx - 2 dy .. 2 adx - 1 and 2 adx - 2 dy q in 0 .. 2 dy - 1,
// so err - 2 dy q stays within 2 dy of 0, far inside 31 bits: the low word never
// borrows from the column or carries into it.
class PackedEdge {
public:
    explicit PackedEdge(const EdgeWalk &e) {
        const int64_t q = e.q, twiceDy = 2 * int64_t{e.dy};
        packed_ = e.x * kColumn + (int64_t{e.err} - twiceDy * q + kBias);
        fewer_ = e.sx * q * kColumn + 2 * int64_t{e.adx} - twiceDy * q;
        more_ = fewer_ + e.sx * kColumn - twiceDy;
        passed_ = twiceDy * q;
    }

    int32_t x() const { return static_cast<int32_t>(packed_ >> 32); }
    // The widening rule's test, err > 0.
    bool errPositive() const { return low() > kBias - passed_; }
    void stepRow() { packed_ += ifNegative(static_cast<int32_t>(low()), more_, fewer_); }

    void storeInto(EdgeWalk &e) const {
        e.x = x();
        e.err = static_cast<int32_t>(int64_t{low()} - kBias + passed_);
    }

private:
    static constexpr int64_t kColumn = int64_t{1} << 32;
    static constexpr int64_t kBias = int64_t{1} << 31;

    uint32_t low() const { return static_cast<uint32_t>(packed_); }

    int64_t packed_;
    int64_t fewer_;   // q columns, and the error term's change with them
    int64_t more_;    // q + 1 columns, and the error term's change with them
    int64_t passed_;  // 2 dy q, what the q columns take off the error
};

// The rows of a run that lies inside the buffer and clear of columns 0 and `width`:
// no clamp and no clipping, the row addressed by a pointer.
template <bool Widens, class Spans>
void paintRowsInside(uint8_t *row, int32_t rowStep, int32_t count, PackedEdge &left, PackedEdge &right,
                     int32_t leftWidening, int32_t rightWidening, const Spans &spans) {
    // Copies in registers: every byte stored could otherwise alias the edges and the
    // colour.
    PackedEdge l = left, r = right;
    const Spans s = spans;
    for (;;) {
        int32_t xl = l.x(), xr = r.x();
        if (Widens) {
            if (l.errPositive()) xl -= leftWidening;
            if (r.errPositive()) xr += rightWidening;
        }
        // A row of no pixels (a sliver's crossed ends) is rare: the span is kept in line.
        if (__builtin_expect(xl <= xr, 1)) s.span(row + xl, xr - xl + 1);
        l.stepRow();
        r.stepRow();
        if (--count == 0) break;
        row += rowStep;
    }
    left = l;
    right = r;
}

// A run of one row (an edge one row high, or the polygon's bottom row), painted from
// the edges as they stand, without packing them.
template <class Spans>
void paintFlatRow(const RowRun &run, EdgeWalk &left, EdgeWalk &right, const PixelBuffer &buf, int64_t size,
                  const Spans &spans) {
    int32_t xl = left.x, xr = right.x;
    if (!run.endsAtBottom) {
        if (left.sx == -1) xl -= flatWidening(left);
        if (right.sx == 1) xr += flatWidening(right);
    }
    if (xl < 0) xl = 0;
    if (xr > buf.width) xr = buf.width;
    if (xl <= xr) {
        SpanRun s;
        if (run.inside) spans.span(buf.bits + run.offset + xl, xr - xl + 1);
        else if (clipSpan(buf, size, run.offset, xl, xr, s)) spans.span(s.first, s.count);
    }
    left.stepRowAtOnce();
    right.stepRowAtOnce();
}

// Paints one run's spans and leaves both edges on the row after the run, as
// scanByRuns's own loop does: the same widening, clipping and rows.
template <class Spans>
void paintFlatRun(const RowRun &run, EdgeWalk &left, EdgeWalk &right, const PixelBuffer &buf, int64_t size,
                  const Spans &spans) {
    if (run.rows == 1) return paintFlatRow(run, left, right, buf, size, spans);
    PackedEdge l(left), r(right);
    // An edge widens its end only where it moves outward (q is 0 on steep edges).
    const int32_t leftWidening = left.sx == -1 ? left.q : 0, rightWidening = right.sx == 1 ? right.q : 0;
    const bool widens = (leftWidening | rightWidening) != 0;
    const int32_t width = buf.width, rowStep = buf.rowStep();
    int32_t offset = run.offset;

    // Rows that may need the clamp to columns 0..width, and, outside the buffer,
    // clipping to it by their offset.
    auto clampedRows = [&](int32_t count, auto widen, auto inside) {
        for (; count > 0; --count) {
            int32_t xl = l.x(), xr = r.x();
            if (widen) {
                if (l.errPositive()) xl -= leftWidening;
                if (r.errPositive()) xr += rightWidening;
            }
            if (xl < 0) xl = 0;
            if (xr > width) xr = width;
            if (xl <= xr) {
                SpanRun s;
                if (inside) spans.span(buf.bits + offset + xl, xr - xl + 1);
                else if (clipSpan(buf, size, offset, xl, xr, s)) spans.span(s.first, s.count);
            }
            l.stepRow();
            r.stepRow();
            offset = add32(offset, rowStep);
        }
    };
    // Where neither end can pass column 0 or `width` within the run, the run needs no
    // clamping: a left edge moving left goes at most q + 1 columns a row and widens by
    // at most q, and likewise a right edge moving right; an edge moving inward or
    // straight down stays where it starts or inside it.
    const auto reach = [&](const EdgeWalk &e) { return (int64_t{e.q} + 1) * (run.rows - 1) + e.q; };
    const int64_t lowest = left.sx == -1 ? left.x - reach(left) : left.x;
    const int64_t highest = right.sx == 1 ? right.x + reach(right) : right.x;
    const bool unclamped = run.inside && lowest >= 0 && highest <= width;
    auto paint = [&](int32_t count, auto widen) {
        if (count <= 0) return;
        if (unclamped) {
            uint8_t *const row = buf.bits + offset;
            paintRowsInside<decltype(widen)::value>(row, rowStep, count, l, r, leftWidening, rightWidening, spans);
            offset = add32(offset, mul32(count, rowStep));
        } else if (run.inside) clampedRows(count, widen, std::true_type{});
        else clampedRows(count, widen, std::false_type{});
    };
    // The polygon's bottom row never widens.
    const int32_t widened = run.endsAtBottom ? run.rows - 1 : run.rows;
    if (widens) {
        paint(widened, std::true_type{});
        paint(run.rows - widened, std::false_type{});
    } else paint(run.rows, std::false_type{});
    l.storeInto(left);
    r.storeInto(right);
}

}  // namespace voxira
