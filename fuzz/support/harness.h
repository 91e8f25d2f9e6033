// harness.h: what every fuzz harness needs: host arrays allocated to the exact size
// handed over (so AddressSanitizer sees any byte outside), snapshots that prove an
// array the library was not handed stayed untouched, and readers that turn fuzz
// bytes into arguments.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

namespace voxira::fuzz {

// Checking code that coverage should not steer: loops over whole buffers would
// otherwise spend the run on comparisons that lead nowhere in the libraries.
#define FUZZ_UNGUIDED __attribute__((no_sanitize("coverage")))

// A broken invariant is a finding: say which, then abort so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char *what, const char *file, int line) {
    std::fprintf(stderr, "fuzz invariant broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(cond, what)                                        \
    do {                                                              \
        if (!(cond)) ::voxira::fuzz::fail(what, __FILE__, __LINE__); \
    } while (0)

// `count` elements of T in one heap block of exactly that many bytes: a read or
// write one past the end, or before the start, is a sanitizer report. A count of 0
// still gives a distinct pointer with no bytes behind it.
template <typename T>
class Exact {
    static_assert(std::is_trivially_copyable_v<T>, "host records are plain bytes");

public:
    Exact() = default;
    explicit Exact(std::size_t count) { resize(count); }
    Exact(const Exact &) = delete;
    Exact &operator=(const Exact &) = delete;
    ~Exact() { std::free(data_); }

    void resize(std::size_t count) {
        std::free(data_);
        count_ = count;
        data_ = static_cast<T *>(std::malloc(count * sizeof(T)));
        if (data_ == nullptr && count > 0) std::abort();
        if (count > 0) std::memset(static_cast<void *>(data_), 0, count * sizeof(T));
    }

    T *data() { return data_; }
    const T *data() const { return data_; }
    T &operator[](std::size_t i) { return data_[i]; }
    const T &operator[](std::size_t i) const { return data_[i]; }
    std::size_t size() const { return count_; }
    std::size_t bytes() const { return count_ * sizeof(T); }

    // Fills every byte from the fuzz input (zero once it runs out).
    void fillFrom(FuzzedDataProvider &in) {
        if (count_ == 0) return;
        std::vector<uint8_t> b = in.ConsumeBytes<uint8_t>(bytes());
        b.resize(bytes(), 0);
        std::memcpy(static_cast<void *>(data_), b.data(), bytes());
    }

private:
    T *data_ = nullptr;
    std::size_t count_ = 0;
};

// A copy of some bytes taken before a call, compared after it.
class Snapshot {
public:
    Snapshot(const void *p, std::size_t n) { take(p, n); }
    template <typename T>
    explicit Snapshot(const Exact<T> &a) { take(a.data(), a.bytes()); }

    void take(const void *p, std::size_t n) {
        at_ = static_cast<const uint8_t *>(p);
        copy_.assign(at_, at_ + n);
    }
    bool same() const { return sameFrom(0); }
    // Whether the bytes from `offset` on are as they were (a tail the call must leave).
    bool sameFrom(std::size_t offset) const {
        return offset >= copy_.size() || std::memcmp(at_ + offset, copy_.data() + offset, copy_.size() - offset) == 0;
    }
    // The bytes as they were.
    const uint8_t *before() const { return copy_.data(); }

private:
    const uint8_t *at_ = nullptr;
    std::vector<uint8_t> copy_;
};

#define FUZZ_UNTOUCHED(snapshot, what) FUZZ_CHECK((snapshot).same(), what " was written")

// Byte-to-argument readers over FuzzedDataProvider. Its numbers and choices are taken
// from the end of the input and its byte runs from the front, so a seed's last bytes
// choose the shape of the call; an input that runs out reads the low end of each range.
class Input {
public:
    Input(const uint8_t *data, std::size_t size) : in_(data, size) {}

    FuzzedDataProvider &raw() { return in_; }

    template <typename T>
    T any() { return in_.ConsumeIntegral<T>(); }
    template <typename T>
    T in(T lo, T hi) { return in_.ConsumeIntegralInRange<T>(lo, hi); }
    bool flag() { return in_.ConsumeBool(); }

    // A choice that is true about once in `n` inputs and false once the input runs
    // out, so a short input takes the host's common path.
    bool rarely(int n) { return in<int>(0, n - 1) == n - 1; }

    // An int16 flag as hosts write it: mostly -1 or 0, sometimes any other value,
    // so "on when -1" and "on when non-zero" are both exercised.
    int16_t hostFlag() {
        switch (in<int>(0, 3)) {
        case 0: return -1;
        case 1: return 0;
        case 2: return 1;
        default: return any<int16_t>();
        }
    }

    // An int16 that is mostly small (where the arithmetic is interesting) and now and
    // then anything, so wrap-around is reached too.
    int16_t coordinate(int16_t smallRange = 512) {
        if (in<int>(0, 7) == 0) return any<int16_t>();
        return in<int16_t>(static_cast<int16_t>(-smallRange), smallRange);
    }

    // Like coordinate(), mostly within +-range and now and then anything, but the wide
    // pick is rarely(8)'s, so an input that runs out stays within range.
    int16_t near(int16_t range) {
        return rarely(8) ? any<int16_t>() : in<int16_t>(static_cast<int16_t>(-range), range);
    }

    // A float32: mostly ordinary scales, sometimes 0, negative, tiny, huge or NaN.
    float scale() {
        switch (in<int>(0, 9)) {
        case 0: return 0.0f;
        case 1: return -in_.ConsumeFloatingPointInRange<float>(0.0f, 8.0f);
        case 2: return __builtin_nanf("");
        case 3: return __builtin_inff();
        case 4: return in_.ConsumeFloatingPoint<float>();
        case 5: return 1e-6f;
        default: return in_.ConsumeFloatingPointInRange<float>(0.05f, 8.0f);
        }
    }

private:
    FuzzedDataProvider in_;
};

// The nearest int16 to `v`.
inline int16_t clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

}  // namespace voxira::fuzz
