// gif_lzw.cpp: GIF's LZW for 8-bit pixels, with a child table indexed directly by code
// and colour, so each pixel costs one dependent load and no hashing.
#include "host/image/gif_lzw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace voxira::image {

namespace {

constexpr int kRootBits = 8;                   // a 256-entry colour table
constexpr unsigned kClear = 1u << kRootBits;   // 256
constexpr unsigned kEnd = kClear + 1;          // 257
constexpr unsigned kFirstFree = kClear + 2;    // 258
constexpr unsigned kCodes = 4096;              // 12-bit codes
constexpr int kSubBlock = 255;

// The colours the pixels use, numbered densely, so that a table row holds only the
// colours that can follow.
struct Columns {
    std::array<std::uint8_t, 256> of{};      // colour -> column
    std::array<std::uint8_t, 256> colour{};  // column -> colour
    int count = 0;
    int bits = 0;  // a row is 1 << bits entries
};

// Most frames (a background and a model's bands) have few colours. Their rows are 16
// entries and a colour takes the next column when it first turns up: the last column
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

// Every colour the pixels use, numbered in the order of their index: for frames of
// more colours than rows numbered as they turn up can hold.
Columns columnsOf(const std::uint8_t *pixels, std::ptrdiff_t stride, int width, int height) {
    std::array<std::uint8_t, 256> used{};
    // Eight pixels of one colour (the background, a band) are marked at once.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *p = pixels + y * stride;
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
    std::vector<std::uint16_t> narrow;  // rows of at most 16 entries: offsets fit 16 bits
    std::vector<std::uint32_t> wide;
    std::vector<std::uint16_t> runCodes;
    std::unique_ptr<std::uint8_t[]> packed;  // left uninitialised: only what is written is touched
    std::size_t packedSize = 0;
};

// How many of the `n` bytes at `p` equal `b`, eight at a time.
int runLength(const std::uint8_t *p, int n, std::uint8_t b) {
    const std::uint64_t all = 0x0101010101010101u * b;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        if (w != all) return i + std::countr_zero(w ^ all) / 8;  // little-endian: the first byte lowest
    }
    while (i < n && p[i] == b) ++i;
    return i;
}

// Whether the eight pixels at `p` are all `b`: a run long enough to be worth its own
// step (shorter ones are walked, sparing a branch that dithering makes unpredictable).
bool startsRun(const std::uint8_t *p, std::uint8_t b) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w == 0x0101010101010101u * b;
}

// Runs of one colour are matched without a look-up a pixel. The strings of one colour
// b (b, bb, bbb, ...) can only grow one at a time from the one before, so they are all
// in the table up to the longest, and a match that starts a run of b goes straight to
// the longest that fits: the walk would have found the same code.
class Runs {
public:
    Runs(const Columns &cols, std::vector<std::uint16_t> &codes) : cols_(cols) {
        codes.resize(static_cast<std::size_t>(std::max(cols.count, 1 << cols.bits)) * kCodes);
        codes_ = codes.data();
    }
    void reset() {
        for (int k = 0; k < cols_.count; ++k) start(static_cast<unsigned>(k));
    }
    // Of column k's colour b only the run b is in the table.
    void start(unsigned k) {
        const unsigned b = cols_.colour[k];
        pure_[b] = (1u << 8) | b;
        longest_[k] = 1;
        codes_[k * kCodes + 1] = static_cast<std::uint16_t>(b);
    }
    // Code `child` is `parent` followed by colour `c`.
    void added(unsigned parent, unsigned child, unsigned c) {
        const std::uint32_t p = pure_[parent];
        if (p != 0 && (p & 0xFF) == c) {
            const unsigned length = (p >> 8) + 1;
            pure_[child] = p + (1u << 8);
            const unsigned k = cols_.of[c];
            longest_[k] = length;
            codes_[k * kCodes + length] = static_cast<std::uint16_t>(child);
        } else {
            pure_[child] = 0;
        }
    }
    // The code of the longest string of colour `b` no longer than `run`, and its length.
    unsigned longestWithin(std::uint8_t b, int run, unsigned &code) const {
        const unsigned k = cols_.of[b];
        const unsigned length = std::min(static_cast<unsigned>(run), longest_[k]);
        code = codes_[k * kCodes + length];
        return length;
    }

private:
    const Columns &cols_;
    std::uint16_t *codes_ = nullptr;              // [column][length]: the code of that run
    std::array<std::uint32_t, kCodes> pure_{};    // length << 8 | colour for a run's code, else 0
    std::array<unsigned, 256> longest_{};         // by column
};

// Follows the table from the match `at` (a row offset) along the pixels from `q` while
// the string goes on, and returns where it stops: `end`, or the pixel no child takes.
// `inColumn[b]` is the table from colour b's column on, found from the pixel alone, so
// each entry's load leads straight to the next with nothing added on the way.
template <typename Entry>
const std::uint8_t *longestMatch(const Entry *const *inColumn, const std::uint8_t *q, const std::uint8_t *end,
                                 unsigned &at) {
    unsigned a = at;
    for (; q < end; ++q) {
        const unsigned child = inColumn[*q][a];
        if (!child) break;
        a = child;
    }
    at = a;
    return q;
}

constexpr std::size_t kTooManyColours = ~std::size_t{0};

// The table holds, for code c and column k, entry (c << bits) + k: the child's own row
// offset (child << bits), or 0 for none (no child is code 0). Storing offsets rather
// than codes keeps a multiply off the chain of dependent loads. With `FirstSeen`,
// columns are given as colours turn up (firstSeenColumns), and a sixteenth colour
// stops the coding with kTooManyColours; else `cols` holds every colour.
template <typename Entry, bool FirstSeen>
std::size_t codePixels(const std::uint8_t *pixels, std::ptrdiff_t stride, int width, int height, Columns &cols,
                       std::vector<Entry> &table, Runs &runs, std::uint8_t *out) {
    const int bits = FirstSeen ? kFirstSeenBits : cols.bits;
    const std::size_t row = std::size_t{1} << bits;
    table.resize(std::size_t{kCodes} << bits);
    Entry *t = table.data();
    const auto clearRow = [&](std::size_t code) { std::memset(t + (code << bits), 0, row * sizeof(Entry)); };
    const auto clear = [&] {
        for (int k = 0; k < cols.count; ++k) clearRow(cols.colour[static_cast<std::size_t>(k)]);
        runs.reset();
    };
    std::array<const Entry *, 256> inColumn;
    for (std::size_t i = 0; i < 256; ++i) inColumn[i] = t + cols.of[i];
    // A colour seen for the first time takes the next column, if one is left.
    const auto see = [&](std::uint8_t b) {
        if (cols.count == kUnseen) return false;
        const auto k = static_cast<unsigned>(cols.count++);
        cols.of[b] = static_cast<std::uint8_t>(k);
        cols.colour[k] = b;
        inColumn[b] = t + k;
        clearRow(b);
        runs.start(k);
        return true;
    };
    if constexpr (FirstSeen) see(pixels[0]);
    CodeWriter codes(out);
    codes.clear();
    clear();
    unsigned next = kFirstFree;
    unsigned at = static_cast<unsigned>(pixels[0]) << bits;  // the match so far, as its row
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *p = pixels + y * stride;
        const std::uint8_t *q = p + (y == 0 ? 1 : 0);
        const std::uint8_t *const end = p + width;
        while (true) {
            q = longestMatch(inColumn.data(), q, end, at);
            if (q == end) break;
            if constexpr (FirstSeen)
                if (cols.of[*q] == kUnseen && !see(*q)) return kTooManyColours;
            const unsigned k = cols.of[*q];
            codes.code(at >> bits);
            if (next < kCodes) {
                t[at + k] = static_cast<Entry>(next << bits);
                clearRow(next);
                runs.added(at >> bits, next, *q);
                ++next;
            } else {
                codes.clear();
                clear();
                next = kFirstFree;
            }
            // A new match starts here; along a run of its colour, at the longest run known.
            const std::uint8_t b = *q;
            unsigned code = b;
            if (q + 8 <= end && startsRun(q, b))
                q += runs.longestWithin(b, runLength(q, static_cast<int>(end - q), b), code);
            else
                ++q;
            at = code << bits;
        }
    }
    codes.code(at >> bits);
    codes.code(kEnd);
    return codes.finish();
}

}  // namespace

void appendGifImageData(const std::uint8_t *pixels, std::ptrdiff_t stride, int width, int height,
                        std::vector<std::uint8_t> &out) {
    thread_local Workspace space;
    // At most one code a pixel, plus the clears, the end and a word of slack, 12 bits each.
    const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t most = (pixelCount + pixelCount / (kCodes - kFirstFree) + 4) * 12 / 8 + 8;
    if (space.packedSize < most) {
        space.packed = std::make_unique_for_overwrite<std::uint8_t[]>(most);
        space.packedSize = most;
    }
    std::uint8_t *packed = space.packed.get();
    Columns firstSeen = firstSeenColumns();
    Runs firstSeenRuns(firstSeen, space.runCodes);
    std::size_t bytes = codePixels<std::uint16_t, true>(pixels, stride, width, height, firstSeen, space.narrow,
                                                        firstSeenRuns, packed);
    if (bytes == kTooManyColours) {
        Columns cols = columnsOf(pixels, stride, width, height);
        Runs runs(cols, space.runCodes);
        bytes = cols.bits <= 4 ? codePixels<std::uint16_t, false>(pixels, stride, width, height, cols, space.narrow,
                                                                  runs, packed)
                               : codePixels<std::uint32_t, false>(pixels, stride, width, height, cols, space.wide,
                                                                  runs, packed);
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
