#include "working_storage.h"

#include <cstdint>
#include <new>

namespace orvalt::cli {

void *WorkingStorage::do_allocate(std::size_t n, std::size_t align) {
    const auto base = reinterpret_cast<std::uintptr_t>(block_.get());
    const std::size_t at = (base + used_ + align - 1) / align * align - base;
    if (block_ && at + n <= blockSize_) {
        used_ = at + n;
        return block_.get() + at;
    }
    const std::size_t size = n + align;
    if (used_ + extraSize_ + size > limit_) throw std::bad_alloc();
    extra_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    extraSize_ += size;
    const auto p = reinterpret_cast<std::uintptr_t>(extra_.back().get());
    return reinterpret_cast<void *>((p + align - 1) / align * align);
}

void WorkingStorage::reset() {
    // Grow the kept block to what the call needed, so that the next call
    // of that size takes nothing from the heap.
    const std::size_t needed = used_ + extraSize_;
    extra_.clear();
    extraSize_ = 0;
    used_ = 0;
    if (blockSize_ > keep_) {
        block_.reset();
        blockSize_ = 0;
    }
    if (needed > blockSize_ && needed <= keep_) {
        block_.reset();
        block_ = std::make_unique_for_overwrite<std::byte[]>(needed);
        blockSize_ = needed;
    }
}

}  // namespace orvalt::cli
