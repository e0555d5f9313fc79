// The working storage of a worker's library calls: taken from the heap only
// when a call first needs it, kept from call to call so that the next call
// needs no allocation, and bounded, so that a statement that would need more
// gets the library's "not enough memory" report instead of the machine's
// memory.
#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <vector>

namespace orvalt::cli {

class WorkingStorage final : public std::pmr::memory_resource {
  public:
    // What is kept between calls is at most `keep` bytes.
    explicit WorkingStorage(std::size_t keep) : keep_(keep) {}

    // The most one call may take; lowered or raised between calls.
    void setLimit(std::size_t limit) { limit_ = limit; }
    // After a call: everything is free again.
    void reset();

  private:
    void *do_allocate(std::size_t n, std::size_t align) override;
    void do_deallocate(void *, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override {
        return this == &other;
    }

    const std::size_t keep_;
    std::size_t limit_ = 0;
    std::unique_ptr<std::byte[]> block_;  // reused from call to call
    std::size_t blockSize_ = 0;
    std::size_t used_ = 0;                             // of block_
    std::vector<std::unique_ptr<std::byte[]>> extra_;  // this call's blocks beyond block_
    std::size_t extraSize_ = 0;
};

}  // namespace orvalt::cli
