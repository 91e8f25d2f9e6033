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

// The colours the pixels use, numbered densely in the order of their index, so that a
// table row holds only the colours that can follow.
struct Columns {
    std::array<std::uint8_t, 256> of{};  // colour -> column
    std::array<std::uint8_t, 256> used{};
    int count = 0;
    int bits = 0;  // a row is 1 << bits entries
};

Columns columnsOf(const std::uint8_t *pixels, std::ptrdiff_t stride, int width, int height) {
    Columns c;
    // Eight pixels of one colour (the background, a band) are marked at once.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *p = pixels + y * stride;
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + x, sizeof w);
            if (w == 0x0101010101010101u * (w & 0xFF)) {
                c.used[w & 0xFF] = 1;
                continue;
            }
            for (int i = 0; i < 8; ++i) c.used[p[x + i]] = 1;
        }
        for (; x < width; ++x) c.used[p[x]] = 1;
    }
    for (int i = 0; i < 256; ++i)
        if (c.used[i]) c.of[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.count++);
    while ((1 << c.bits) < c.count) ++c.bits;
    return c;
}

// Codes LSB first into `out`, growing the width as the decoder will: the n-th code
// after a clear is one bit wider at n = 256, 768 and 1792 (its table reaching 512,
// 1024 and 2048 entries), never past 12 bits.
class CodeWriter {
public:
    explicit CodeWriter(std::uint8_t *out) : out_(out) {}
    void clear() {
        put(kClear);
        width_ = kRootBits + 1;
        sinceClear_ = 0;
    }
    void code(unsigned c) {
        ++sinceClear_;
        if (sinceClear_ == 256 || sinceClear_ == 768 || sinceClear_ == 1792) ++width_;
        put(c);
    }
    // The bytes written, the last partial byte padded with zero bits.
    std::size_t finish() {
        while (pending_ > 0) {
            *out_++ = static_cast<std::uint8_t>(bits_);
            bits_ >>= 8;
            pending_ -= 8;
        }
        return static_cast<std::size_t>(out_ - start_);
    }

private:
    void put(unsigned c) {
        bits_ |= static_cast<std::uint64_t>(c) << pending_;
        pending_ += width_;
        if (pending_ >= 32) {
            const auto word = static_cast<std::uint32_t>(bits_);
            std::memcpy(out_, &word, sizeof word);  // little-endian hosts only: GIF's byte order
            out_ += 4;
            bits_ >>= 32;
            pending_ -= 32;
        }
    }
    std::uint8_t *out_;
    std::uint8_t *const start_ = out_;
    std::uint64_t bits_ = 0;
    int pending_ = 0;
    int width_ = kRootBits + 1;
    int sinceClear_ = 0;
};

struct Workspace {
    std::vector<std::uint16_t> narrow;  // rows of up to 16 colours: offsets fit 16 bits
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

// Runs of one colour are matched without a look-up a pixel. The strings of one colour
// b (b, bb, bbb, ...) can only grow one at a time from the one before, so they are all
// in the table up to the longest, and a match that starts a run of b goes straight to
// the longest that fits: the walk would have found the same code.
class Runs {
public:
    Runs(const Columns &cols, std::vector<std::uint16_t> &codes) : cols_(cols) {
        codes.resize(static_cast<std::size_t>(cols.count) * kCodes);
        codes_ = codes.data();
    }
    void reset() {
        for (int i = 0; i < 256; ++i)
            if (cols_.used[static_cast<std::size_t>(i)]) {
                pure_[static_cast<std::size_t>(i)] = (1u << 8) | static_cast<unsigned>(i);
                const unsigned k = cols_.of[static_cast<std::size_t>(i)];
                longest_[k] = 1;
                codes_[k * kCodes + 1] = static_cast<std::uint16_t>(i);
            }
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
template <typename Entry>
const std::uint8_t *longestMatch(const Entry *t, const std::uint8_t *column, const std::uint8_t *q,
                                 const std::uint8_t *end, unsigned &at) {
    unsigned a = at;
    for (; q < end; ++q) {
        const unsigned child = t[a + column[*q]];
        if (!child) break;
        a = child;
    }
    at = a;
    return q;
}

// The table holds, for code c and column k, entry (c << bits) + k: the child's own row
// offset (child << bits), or 0 for none (no child is code 0). Storing offsets rather
// than codes keeps a multiply off the chain of dependent loads.
template <typename Entry>
std::size_t codePixels(const std::uint8_t *pixels, std::ptrdiff_t stride, int width, int height, const Columns &cols,
                       std::vector<Entry> &table, Runs &runs, std::uint8_t *out) {
    const int bits = cols.bits;
    const std::size_t row = std::size_t{1} << bits;
    table.resize(std::size_t{kCodes} << bits);
    Entry *t = table.data();
    const auto clear = [&] {
        for (int i = 0; i < 256; ++i)
            if (cols.used[static_cast<std::size_t>(i)])
                std::memset(t + (static_cast<std::size_t>(i) << bits), 0, row * sizeof(Entry));
        runs.reset();
    };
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
            q = longestMatch(t, cols.of.data(), q, end, at);
            if (q == end) break;
            const unsigned k = cols.of[*q];
            codes.code(at >> bits);
            if (next < kCodes) {
                t[at + k] = static_cast<Entry>(next << bits);
                std::memset(t + (static_cast<std::size_t>(next) << bits), 0, row * sizeof(Entry));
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
            if (q + 1 < end && q[1] == b)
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
    const Columns cols = columnsOf(pixels, stride, width, height);
    // At most one code a pixel, plus the clears, the end and a word of slack, 12 bits each.
    const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t most = (pixelCount + pixelCount / (kCodes - kFirstFree) + 4) * 12 / 8 + 8;
    if (space.packedSize < most) {
        space.packed = std::make_unique_for_overwrite<std::uint8_t[]>(most);
        space.packedSize = most;
    }
    Runs runs(cols, space.runCodes);
    std::uint8_t *packed = space.packed.get();
    const std::size_t bytes = cols.bits <= 4
                                  ? codePixels(pixels, stride, width, height, cols, space.narrow, runs, packed)
                                  : codePixels(pixels, stride, width, height, cols, space.wide, runs, packed);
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
