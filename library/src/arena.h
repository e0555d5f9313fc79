// The working storage of one call: a bump allocator that hands out pieces of
// a first buffer, then of blocks from an upstream resource, and gives them
// all back at once when the call ends. Nothing is freed piece by piece.
// Kept because bench/orvalt_stream shows it: a short statement's call takes
// no heap block, and Table over it runs the mixed set in 10% fewer
// instructions than pmr vectors over the same arena.
#pragma once

#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <stdexcept>
#include <type_traits>

namespace orvalt::detail {

class Arena final : public std::pmr::memory_resource {
  public:
    // Starts in `first` (size bytes, may be null), then asks `upstream` for
    // blocks of at least `nextBlock` bytes.
    Arena(void *first, std::size_t size, std::size_t nextBlock, std::pmr::memory_resource *upstream)
        : cur_(reinterpret_cast<std::uintptr_t>(first)),
          end_(cur_ + size),
          next_(nextBlock),
          reserved_(size),
          upstream_(upstream) {}
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;
    ~Arena() override {
        while (blocks_) {
            Block *b = blocks_;
            blocks_ = b->next;
            upstream_->deallocate(b, b->size, alignof(std::max_align_t));
        }
    }

    // What do_allocate does, without the virtual call: the engine's own
    // tables allocate through this.
    void *take(std::size_t n, std::size_t align) {
        const std::uintptr_t p = (cur_ + align - 1) & ~(std::uintptr_t(align) - 1);
        if (p + n <= end_ && p >= cur_) [[likely]] {
            cur_ = p + n;
            return reinterpret_cast<void *>(p);
        }
        return grow(n, align);
    }

    // Bytes of every block the arena has held: the first block of a later
    // call this big serves the whole call.
    std::size_t reserved() const { return reserved_; }
    bool grew() const { return blocks_ != nullptr; }

  private:
    struct Block {
        Block *next;
        std::size_t size;
    };

    void *do_allocate(std::size_t n, std::size_t align) override { return take(n, align); }

    [[gnu::noinline]] void *grow(std::size_t n, std::size_t align) {
        const std::size_t header = (sizeof(Block) + align - 1) & ~(align - 1);
        std::size_t size = header + n + align;
        if (size < next_) size = next_;
        auto *b = static_cast<Block *>(upstream_->allocate(size, alignof(std::max_align_t)));
        b->next = blocks_;
        b->size = size;
        blocks_ = b;
        reserved_ += size;
        next_ = size * 2;
        cur_ = reinterpret_cast<std::uintptr_t>(b) + sizeof(Block);
        end_ = reinterpret_cast<std::uintptr_t>(b) + size;
        return take(n, align);
    }

    void do_deallocate(void *, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override {
        return this == &other;
    }

    std::uintptr_t cur_;
    std::uintptr_t end_;
    std::size_t next_;
    std::size_t reserved_;
    std::pmr::memory_resource *upstream_;
    Block *blocks_ = nullptr;
};

// A growing table of one call, in the call's arena. Elements are plain
// values; growing copies them to a bigger piece and leaves the old one to the
// arena. Unlike std::pmr::vector it allocates without a virtual call and
// appends with one compare.
template <class T>
class Table {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

  public:
    explicit Table(Arena *arena) : arena_(arena) {}
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T *begin() { return data_; }
    T *end() { return data_ + size_; }
    const T *begin() const { return data_; }
    const T *end() const { return data_ + size_; }
    // Any integer indexes: rows and positions are signed, with -1 for none,
    // and are never -1 where they index.
    template <std::integral I>
    T &operator[](I i) {
        assert(i >= 0 && static_cast<std::size_t>(i) < size_);
        return data_[static_cast<std::size_t>(i)];
    }
    template <std::integral I>
    const T &operator[](I i) const {
        assert(i >= 0 && static_cast<std::size_t>(i) < size_);
        return data_[static_cast<std::size_t>(i)];
    }
    T &back() { return data_[size_ - 1]; }
    const T &back() const { return data_[size_ - 1]; }

    void push_back(const T &v) {
        if (size_ == capacity_) [[unlikely]]
            reserve(capacity_ ? 2 * capacity_ : 8);
        data_[size_++] = v;
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }
    void reserve(std::size_t n) {
        if (n <= capacity_) return;
        T *p = static_cast<T *>(arena_->take(n * sizeof(T), alignof(T)));
        if (size_) std::memcpy(static_cast<void *>(p), data_, size_ * sizeof(T));
        data_ = p;
        capacity_ = n;
    }
    void assign(std::size_t n, const T &v) {
        size_ = 0;
        reserve(n);
        for (std::size_t i = 0; i < n; ++i) data_[i] = v;
        size_ = n;
    }

  private:
    Arena *arena_;
    T *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace orvalt::detail
