// The working storage of one call: a bump allocator that hands out pieces of
// a first buffer, then of blocks from an upstream resource, and gives them
// all back at once when the call ends. Nothing is freed piece by piece.
// The tables of one call are a dozen vectors that mostly grow by push_back;
// a bump allocator makes each allocation a few instructions and keeps them
// together in memory (a call of a short statement takes none from the heap).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>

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

    // Bytes of every block the arena has held: the first block of a later
    // call this big serves the whole call.
    std::size_t reserved() const { return reserved_; }
    bool grew() const { return blocks_ != nullptr; }

  private:
    struct Block {
        Block *next;
        std::size_t size;
    };

    void *do_allocate(std::size_t n, std::size_t align) override {
        const std::uintptr_t p = (cur_ + align - 1) & ~(std::uintptr_t(align) - 1);
        if (p + n <= end_ && p >= cur_) {
            cur_ = p + n;
            return reinterpret_cast<void *>(p);
        }
        return grow(n, align);
    }

    void *grow(std::size_t n, std::size_t align) {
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
        return do_allocate(n, align);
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

}  // namespace orvalt::detail
