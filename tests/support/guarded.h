// guarded.h: host arrays with guard bytes on both sides, to catch a write that
// lands outside the memory handed to a library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace voxira::test {

// A run of `count` elements of T with kGuard bytes of a known pattern before and
// after it. intact() tells whether any guard byte changed.
template <typename T>
class Guarded {
public:
    static constexpr std::size_t kGuard = 64;
    static constexpr std::uint8_t kPattern = 0xA5;

    explicit Guarded(std::size_t count, T fill = T{})
        : count_(count), bytes_(kGuard * 2 + count * sizeof(T), kPattern) {
        for (std::size_t i = 0; i < count_; ++i) data()[i] = fill;
    }

    T *data() { return reinterpret_cast<T *>(bytes_.data() + kGuard); }
    const T *data() const { return reinterpret_cast<const T *>(bytes_.data() + kGuard); }
    T &operator[](std::size_t i) { return data()[i]; }
    const T &operator[](std::size_t i) const { return data()[i]; }
    std::size_t size() const { return count_; }

    bool intact() const {
        for (std::size_t i = 0; i < kGuard; ++i)
            if (bytes_[i] != kPattern || bytes_[bytes_.size() - 1 - i] != kPattern) return false;
        return true;
    }

private:
    std::size_t count_;
    alignas(16) std::vector<std::uint8_t> bytes_;
};

}  // namespace voxira::test
