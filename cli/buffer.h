// A byte buffer that grows without clearing what it is about to overwrite:
// the reader and the formatter fill megabytes of it per batch.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace orvalt::cli {

class Buffer {
  public:
    Buffer() = default;
    Buffer(Buffer &&) noexcept = default;
    Buffer &operator=(Buffer &&) noexcept = default;

    char *data() { return data_.get(); }
    const char *data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    char back() const { return data_[size_ - 1]; }
    char operator[](std::size_t i) const { return data_[i]; }
    std::string_view view() const { return {data_.get(), size_}; }
    operator std::string_view() const { return view(); }

    void clear() { size_ = 0; }
    // Empties the buffer, and frees its storage when that is larger than `keep`.
    void trim(std::size_t keep) {
        size_ = 0;
        if (capacity_ <= keep) return;
        data_.reset();
        capacity_ = 0;
    }
    // Shrinks, or grows with unspecified new contents.
    void resize(std::size_t n) {
        reserve(n);
        size_ = n;
    }
    void reserve(std::size_t n) {
        if (n <= capacity_) return;
        std::size_t cap = std::max(n, 2 * capacity_);
        auto grown = std::make_unique_for_overwrite<char[]>(cap);
        if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        capacity_ = cap;
    }
    // Room for n more bytes at the end, to be committed with resize().
    char *tail(std::size_t n) {
        reserve(size_ + n);
        return data_.get() + size_;
    }
    void append(std::string_view s) {
        if (s.empty()) return;
        std::memcpy(tail(s.size()), s.data(), s.size());
        size_ += s.size();
    }
    void append(char c) {
        *tail(1) = c;
        ++size_;
    }
    void assign(std::string_view s) {
        clear();
        append(s);
    }
    void eraseFront(std::size_t n) {
        std::memmove(data_.get(), data_.get() + n, size_ - n);
        size_ -= n;
    }
    void swap(Buffer &other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

  private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace orvalt::cli
