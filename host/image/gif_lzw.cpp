// gif_lzw.cpp: GIF's LZW for 8-bit pixels, with a child table indexed directly by column
// and code, so each pixel costs one dependent load and no hashing.
#include "host/image/gif_lzw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace voxira::image {

namespace {

constexpr int kRootBits = 8;                   // a 256-entry colour table
constexpr unsigned kClear = 1u << kRootBits;   // 256
constexpr unsigned kEnd = kClear + 1;          // 257
constexpr unsigned kFirstFree = kClear + 2;    // 258
constexpr unsigned kCodes = 4096;              // 12-bit codes
constexpr int kSubBlock = 255;

// The colours the pixels use, numbered densely, so that the table holds columns only
// for the colours that can follow.
struct Columns {
    std::array<std::uint8_t, 256> of{};      // colour -> column
    std::array<std::uint8_t, 256> colour{};  // column -> colour
    int count = 0;
    int bits = 0;  // column numbers fit this many bits
};

// Most frames (a background and a model's bands) have few colours. Their table has 16
// columns and a colour takes the next one when it first turns up: the last column
// is never given, so a colour not yet seen finds no child there and ends the match as
// any other would. This spares a pass over the pixels to find the colours first.
constexpr int kFirstSeenBits = 4;
constexpr std::uint8_t kUnseen = (1u << kFirstSeenBits) - 1;  // 15: at most 15 colours

Columns firstSeenColumns() {
    Columns c;
    c.of.fill(kUnseen);
    c.bits = kFirstSeenBits;
    return c;
}

// Marks in `used` the colours of the `width` pixels at `p`; eight pixels of one colour
// (the background, a band) at once.
void markColours(const std::uint8_t *p, int width, std::array<std::uint8_t, 256> &used) {
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + x, sizeof w);
        if (w == 0x0101010101010101u * (w & 0xFF)) {
            used[w & 0xFF] = 1;
            continue;
        }
        for (int i = 0; i < 8; ++i) used[p[x + i]] = 1;
    }
    for (; x < width; ++x) used[p[x]] = 1;
}

// Whether every 16th row and the last show no more colours than rows numbered as they
// turn up hold: a frame of many colours is counted first rather than found to have them
// part of the way through.
bool fewColoursSampled(const std::uint8_t *pixels, std::ptrdiff_t stride, int width, int height) {
    std::array<std::uint8_t, 256> used{};
    for (int y = 0; y < height; y += 16) markColours(pixels + y * stride, width, used);
    markColours(pixels + (height - 1) * stride, width, used);
    int count = 0;
    for (std::uint8_t u : used) count += u;
    return count <= kUnseen;
}

// Every colour the pixels use, numbered in the order of their index: for frames of
// more colours than rows numbered as they turn up can hold.
Columns columnsOf(const std::uint8_t *pixels, std::ptrdiff_t stride, int width, int height) {
    std::array<std::uint8_t, 256> used{};
    for (int y = 0; y < height; ++y) markColours(pixels + y * stride, width, used);
    Columns c;
    for (int i = 0; i < 256; ++i)
        if (used[static_cast<std::size_t>(i)]) {
            c.colour[static_cast<std::size_t>(c.count)] = static_cast<std::uint8_t>(i);
            c.of[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.count++);
        }
    while ((1 << c.bits) < c.count) ++c.bits;
    return c;
}

// Codes LSB first into `out`, growing the width as the decoder will: the n-th code
// after a clear is one bit wider at n = 256, 768 and 1792 (its table reaching 512,
// 1024 and 2048 entries), never past 12 bits. `out` has a word of room past the last
// byte the codes fill.
class CodeWriter {
public:
    explicit CodeWriter(std::uint8_t *out) : out_(out) {}
    void clear() {
        put(kClear);
        width_ = kRootBits + 1;
        sinceClear_ = 0;
        widerAt_ = 256;
    }
    void code(unsigned c) {
        if (++sinceClear_ == widerAt_) {
            ++width_;
            widerAt_ = width_ < 12 ? 2 * widerAt_ + 256 : 0;  // 256, 768, 1792, then never
        }
        put(c);
    }
    // The bytes written, the last partial byte padded with zero bits.
    std::size_t finish() const { return static_cast<std::size_t>(out_ - start_) + (pending_ > 0 ? 1 : 0); }

private:
    // The word of pending bits is stored at every code and the pointer steps over the
    // whole bytes in it: no branch on whether a byte is full.
    void put(unsigned c) {
        bits_ |= static_cast<std::uint64_t>(c) << pending_;
        pending_ += width_;
        std::memcpy(out_, &bits_, sizeof bits_);  // little-endian hosts only: GIF's byte order
        const int whole = pending_ >> 3;
        out_ += whole;
        bits_ >>= whole * 8;
        pending_ &= 7;
    }
    std::uint8_t *out_;
    std::uint8_t *const start_ = out_;
    std::uint64_t bits_ = 0;
    int pending_ = 0;  // at most 7 between codes
    int width_ = kRootBits + 1;
    unsigned sinceClear_ = 0;
    unsigned widerAt_ = 256;
};

struct Workspace {
    std::vector<std::uint16_t> table;  // columns of child codes
    std::vector<std::uint16_t> runCodes;
    std::vector<std::uint16_t> alternationCodes;
    std::unique_ptr<std::uint8_t[]> packed;  // left uninitialised: only what is written is touched
    std::size_t packedSize = 0;
};

// Where a stretch of pixels repeats with a short period (a run: b b b ...; dithering
// between two bands: a b a b ...), LZW's strings along it can only grow one pixel at a
// time from the one before, so they are all in the table up to the longest: a match
// that starts such a stretch goes straight to the longest that fits, as the walk would.

// Whether the pixels at `p` repeat with `period` for 8 + period pixels: long enough to
// be worth a step of their own (shorter stretches are walked, sparing a branch that
// dithering makes unpredictable).
template <int Period>
bool startsRepeat(const std::uint8_t *p) {
    std::uint64_t a, b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + Period, sizeof b);
    return a == b;
}

// How many of the `n` pixels at `p` repeat with `period` (p[i] == p[i - period]),
// eight at a time; `n` is at least 8 + period, and the last eight are compared in one
// step that overlaps the ones before.
template <int Period>
int repeatLength(const std::uint8_t *p, int n) {
    const auto differenceAt = [&](int i) {
        std::uint64_t a, b;
        std::memcpy(&a, p + i, sizeof a);
        std::memcpy(&b, p + i + Period, sizeof b);
        return a ^ b;
    };
    int i = 0;
    for (; i + Period + 8 <= n; i += 8)
        if (const std::uint64_t d = differenceAt(i)) return i + Period + std::countr_zero(d) / 8;  // little-endian
    // Pixels before i repeat, so the first difference in the last eight is the first of all.
    i = n - Period - 8;
    if (const std::uint64_t d = differenceAt(i)) return i + Period + std::countr_zero(d) / 8;
    return n;
}

#if defined(__SSE2__)
constexpr int kWideRepeat = 64;

// Bit i set where p[i] == p[i + Period], for the 64 pixels at `p`; 64 + Period pixels
// are read. One step where the loop above takes up to eight, and no branch to foresee.
template <int Period>
std::uint64_t repeatMask(const std::uint8_t *p) {
    std::uint64_t m = 0;
    for (int i = 0; i < kWideRepeat; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + Period));
        m |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)))} << i;
    }
    return m;
}
#endif

// The strings in the table that repeat with `Period` 1 (runs, of any length) or 2
// (alternations of two colours, up to kLongest; columns below 16), by their pattern:
// for a run its column, for an alternation k0 << 4 | k1.
template <int Period>
class Repeats {
public:
    static_assert(Period == 1 || Period == 2);
    static constexpr unsigned kLongest = Period == 1 ? kCodes - 1 : 63;
    static constexpr unsigned kPatterns = 256;

    Repeats(const Columns &cols, std::vector<std::uint16_t> &codes) : cols_(cols) {
        const unsigned patterns = Period == 1 ? static_cast<unsigned>(std::max(cols.count, 1 << cols.bits)) : kPatterns;
        codes.resize(std::size_t{patterns} * (kLongest + 1));
        codes_ = codes.data();
    }
    void reset() {
        for (int k = 0; k < cols_.count; ++k) start(static_cast<unsigned>(k));
    }
    // Of column k's colour b only b itself is in the table: every pattern that begins
    // with it is one long.
    void start(unsigned k) {
        const unsigned b = cols_.colour[k];
        const unsigned first = Period == 1 ? k : k << 4;
        if constexpr (Period == 2) of_[b] = 1u << 8 | first;
        for (unsigned pattern = first; pattern < first + (Period == 1 ? 1 : 16); ++pattern) {
            longest_[pattern] = 1;
            tip_[pattern] = static_cast<std::uint16_t>(b);
            codes_[pattern * (kLongest + 1) + 1] = static_cast<std::uint16_t>(b);
        }
    }
    // Code `child` is `parent` followed by column k.
    void added(unsigned parent, unsigned child, unsigned k) {
        if constexpr (Period == 1) {
            // The table holds every prefix of its strings, so a run's strings are those of
            // lengths 1 to its longest, and only the longest (its tip) can grow.
            if (parent != tip_[k] || longest_[k] == kLongest) return;
            const unsigned length = ++longest_[k];
            tip_[k] = static_cast<std::uint16_t>(child);
            codes_[k * (kLongest + 1) + length] = static_cast<std::uint16_t>(child);
            return;
        }
        const std::uint32_t p = of_[parent];
        const unsigned length = p >> 8, pattern = p & 0xFF;
        std::uint32_t now = 0;
        if constexpr (Period == 1) {
            if (length != 0 && k == pattern) now = p + (1u << 8);
        } else if (length == 1) {
            if (k != pattern >> 4) now = 2u << 8 | pattern | k;  // a b: a run's second pixel is not
        } else if (length > 1 && k == (length & 1 ? pattern & 15 : pattern >> 4)) {
            now = p + (1u << 8);
        }
        of_[child] = now;
        if (now != 0 && (now >> 8) <= kLongest) {
            longest_[now & 0xFF] = now >> 8;
            codes_[(now & 0xFF) * (kLongest + 1) + (now >> 8)] = static_cast<std::uint16_t>(child);
        }
    }
    // The code of the longest string of `pattern` that the `left` pixels at `q` begin
    // with, and its length (at least 1: the pattern's first colour), where startsRepeat
    // has seen the first 8 + Period pixels repeat. The pixels are looked at only as far
    // as the longest string known: a long run in a young table is not measured to its end.
    unsigned longestAt(unsigned pattern, const std::uint8_t *q, int left, unsigned &code) const {
        const int within = std::min(left, static_cast<int>(longest_[pattern]));
        const auto n = static_cast<unsigned>(repeatWithin(q, left, within));
        code = codes_[pattern * (kLongest + 1) + n];
        return n;
    }

private:
    // How many of the `within` pixels at `q` repeat, of `left` to the row's end.
    static int repeatWithin(const std::uint8_t *q, int left, int within) {
#if defined(__SSE2__)
        if (left >= kWideRepeat + Period) {
            const int repeated = Period + std::countr_zero(~repeatMask<Period>(q));
            if (repeated < kWideRepeat + Period || within <= kWideRepeat + Period) return std::min(within, repeated);
        }
#endif
        return within <= 8 + Period ? within : repeatLength<Period>(q, within);
    }

    const Columns &cols_;
    std::uint16_t *codes_ = nullptr;            // [pattern][length]: the code of that string
    std::array<std::uint32_t, kCodes> of_{};    // alternations: length << 8 | pattern for a code that repeats, else 0
    std::array<unsigned, kPatterns> longest_{};
    std::array<std::uint16_t, kPatterns> tip_{};  // the code of the longest string of each pattern
};

// Follows the table from the match `at` (a code) along the pixels from `q` while the
// string goes on, and returns where it stops: `end`, or the pixel no child takes.
// `inColumn[b]` is colour b's column of the table, found from the pixel alone, so each
// entry's load leads straight to the next with nothing added on the way.
const std::uint8_t *longestMatch(const std::uint16_t *const *inColumn, const std::uint8_t *q,
                                 const std::uint8_t *end, unsigned &at) {
    unsigned a = at;
    for (; q < end; ++q) {
        const unsigned child = inColumn[*q][a];
        if (!child) break;
        a = child;
    }
    at = a;
    return q;
}

constexpr int kRowsAhead = 2;

constexpr std::size_t kTooManyColours = ~std::size_t{0};

// The table holds, for column k and code c, entry (k << 12) + c: the child's code, or 0
// for none (no child is code 0). A stretch of pixels of a few colours (a band and its
// dithering) reads only those colours' columns, which stay in the nearest cache
// however many codes the table holds. A column is cleared whole when the table is,
// and a code's entries are written only once the code exists, so nothing is cleared
// code by code. With `FirstSeen`, columns are given as colours turn up
// (firstSeenColumns), and a sixteenth colour stops the coding with kTooManyColours;
// else `cols` holds every colour.
template <bool FirstSeen>
std::size_t codePixels(const std::uint8_t *pixels, std::ptrdiff_t stride, int width, int height, Columns &cols,
                       Workspace &space, std::uint8_t *out) {
    const bool alternating = (FirstSeen ? kFirstSeenBits : cols.bits) <= 4;  // patterns of two columns below 16
    Repeats<1> runs(cols, space.runCodes);
    Repeats<2> alternations(cols, space.alternationCodes);
    const std::size_t columns = FirstSeen ? std::size_t{1} << kFirstSeenBits : static_cast<std::size_t>(cols.count);
    space.table.resize(columns * kCodes);
    std::uint16_t *t = space.table.data();
    const auto column = [&](unsigned k) { return t + std::size_t{k} * kCodes; };
    // Columns not yet given stay clear from here on: a colour not yet seen has no child.
    std::memset(t, 0, columns * kCodes * sizeof *t);
    unsigned next = kFirstFree;
    const auto clear = [&] {
        for (int k = 0; k < cols.count; ++k) std::memset(column(static_cast<unsigned>(k)), 0, next * sizeof *t);
        runs.reset();
        if (alternating) alternations.reset();
    };
    std::array<const std::uint16_t *, 256> inColumn;
    for (std::size_t i = 0; i < 256; ++i) inColumn[i] = column(cols.of[i]);
    // A colour seen for the first time takes the next column, if one is left.
    const auto see = [&](std::uint8_t b) {
        if (cols.count == kUnseen) return false;
        const auto k = static_cast<unsigned>(cols.count++);
        cols.of[b] = static_cast<std::uint8_t>(k);
        cols.colour[k] = b;
        inColumn[b] = column(k);
        runs.start(k);
        alternations.start(k);
        return true;
    };
    if constexpr (FirstSeen) see(pixels[0]);
    CodeWriter codes(out);
    codes.clear();
    runs.reset();
    if (alternating) alternations.reset();
    unsigned at = pixels[0];  // the match so far
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *p = pixels + y * stride;
        const std::uint8_t *q = p + (y == 0 ? 1 : 0);
        const std::uint8_t *const end = p + width;
        // A frame just rendered is mostly not in the nearest caches: the rows ahead are
        // asked for now, so the walk's next pixel is not what it waits on.
        if (y + kRowsAhead < height)
            for (int x = 0; x < width; x += 64) __builtin_prefetch(p + kRowsAhead * stride + x);
        while (true) {
            q = longestMatch(inColumn.data(), q, end, at);
            if (q == end) break;
            if constexpr (FirstSeen)
                if (cols.of[*q] == kUnseen && !see(*q)) return kTooManyColours;
            const unsigned k = cols.of[*q];
            codes.code(at);
            if (next < kCodes) {
                column(k)[at] = static_cast<std::uint16_t>(next);
                runs.added(at, next, k);
                if (alternating) alternations.added(at, next, k);
                ++next;
            } else {
                codes.clear();
                clear();
                next = kFirstFree;
            }
            // A new match starts here; along a run or an alternation, at the longest known.
            const int left = static_cast<int>(end - q);
            unsigned code = *q;
            if (left >= 9 && startsRepeat<1>(q))
                q += runs.longestAt(k, q, left, code);
            else if (alternating && left >= 10 && startsRepeat<2>(q))
                q += alternations.longestAt(k << 4 | cols.of[q[1]], q, left, code);
            else
                ++q;
            at = code;
        }
    }
    codes.code(at);
    codes.code(kEnd);
    return codes.finish();
}

Workspace &threadWorkspace() {
    thread_local Workspace space;
    return space;
}

// Room for the packed codes of `pixels` pixels: at most one code a pixel, plus the
// clears, the end and a word of slack, 12 bits each.
std::size_t mostPackedBytes(std::size_t pixels) {
    return (pixels + pixels / (kCodes - kFirstFree) + 4) * 12 / 8 + 8;
}

std::uint8_t *packedRoom(Workspace &space, std::size_t most) {
    if (space.packedSize < most) {
        space.packed = std::make_unique_for_overwrite<std::uint8_t[]>(most);
        space.packedSize = most;
    }
    return space.packed.get();
}

}  // namespace

void prepareGifImageData(int width, int height) {
    Workspace &space = threadWorkspace();
    const std::size_t columns = std::size_t{1} << kFirstSeenBits;
    space.table.assign(columns * kCodes, 0);
    space.runCodes.assign(columns * kCodes, 0);
    space.alternationCodes.assign(std::size_t{Repeats<2>::kPatterns} * (Repeats<2>::kLongest + 1), 0);
    // Rendered frames code to about a tenth of their pixels' bytes or less.
    const std::size_t most = mostPackedBytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::memset(packedRoom(space, most), 0, most / 8);
}

void appendGifImageData(const std::uint8_t *pixels, std::ptrdiff_t stride, int width, int height,
                        std::vector<std::uint8_t> &out) {
    Workspace &space = threadWorkspace();
    std::uint8_t *packed =
        packedRoom(space, mostPackedBytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)));
    std::size_t bytes = kTooManyColours;
    if (fewColoursSampled(pixels, stride, width, height)) {
        Columns firstSeen = firstSeenColumns();
        bytes = codePixels<true>(pixels, stride, width, height, firstSeen, space, packed);
    }
    if (bytes == kTooManyColours) {
        Columns cols = columnsOf(pixels, stride, width, height);
        bytes = codePixels<false>(pixels, stride, width, height, cols, space, packed);
    }
    out.reserve(out.size() + 2 + bytes + bytes / kSubBlock + 1);
    out.push_back(kRootBits);
    for (std::size_t from = 0; from < bytes; from += kSubBlock) {
        const std::size_t n = std::min<std::size_t>(kSubBlock, bytes - from);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), packed + from, packed + from + n);
    }
    out.push_back(0);
}

}  // namespace voxira::image
