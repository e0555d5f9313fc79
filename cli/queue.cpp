#include "queue.h"

#include <utility>

namespace orvalt::cli {

void Tally::add(const Tally &t) {
    units += t.units;
    formatted += t.formatted;
    unchanged += t.unchanged;
    unknown += t.unknown;
    cut += t.cut;
    too_long += t.too_long;
    no_memory += t.no_memory;
    gave_up += t.gave_up;
    nul += t.nul;
    changed += t.changed;
}

namespace {
constexpr std::size_t kKeep = 4 << 20;
}  // namespace

void Batch::reset(std::size_t file_index) {
    file = file_index;
    kind = Kind::kLines;
    ends = has_nul = bom = oversized = crlf = false;
    lines = 0;
    source.reset();
    offset = 0;
    length = 0;
    tally = {};
    // A batch that once held a long statement gives that memory back.
    input.trim(kKeep);
    output.trim(kKeep);
    notes.clear();
}

Queue::Queue(std::size_t size, std::size_t oversized)
    : ring_(size, nullptr), oversized_limit_(oversized) {
    pool_.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        pool_.push_back(std::make_unique<Batch>());
        free_.push_back(pool_.back().get());
    }
}

Batch *Queue::acquire(std::size_t file) {
    std::unique_lock lock(mutex_);
    free_cv_.wait(lock, [&] { return !free_.empty() || cancelled_; });
    if (cancelled_) return nullptr;
    Batch *b = free_.back();
    free_.pop_back();
    lock.unlock();
    b->reset(file);
    return b;
}

bool Queue::room_for_oversized() {
    std::unique_lock lock(mutex_);
    free_cv_.wait(lock, [&] { return oversized_ == 0 || cancelled_; });
    return !cancelled_;
}

void Queue::submit(Batch *b) {
    std::lock_guard lock(mutex_);
    b->seq = next_seq_++;
    b->oversized = b->input.size() > oversized_limit_;
    if (b->oversized) ++oversized_;
    work_.push_back(b);
    work_cv_.notify_one();
}

Batch *Queue::take() {
    std::unique_lock lock(mutex_);
    work_cv_.wait(lock, [&] { return work_head_ < work_.size() || closed_ || cancelled_; });
    if (cancelled_ || work_head_ == work_.size()) return nullptr;
    Batch *b = work_[work_head_++];
    if (work_head_ == work_.size()) {
        work_.clear();
        work_head_ = 0;
    }
    return b;
}

void Queue::formatted(Batch *b) {
    std::lock_guard lock(mutex_);
    ring_[b->seq % ring_.size()] = b;
    if (b->seq == write_next_) done_cv_.notify_one();
}

Batch *Queue::next() {
    std::unique_lock lock(mutex_);
    auto ready = [&] {
        Batch *b = ring_[write_next_ % ring_.size()];
        return b != nullptr && b->seq == write_next_;
    };
    done_cv_.wait(lock,
                  [&] { return ready() || cancelled_ || (closed_ && write_next_ == next_seq_); });
    if (cancelled_ || !ready()) return nullptr;
    Batch *b = std::exchange(ring_[write_next_ % ring_.size()], nullptr);
    ++write_next_;
    return b;
}

void Queue::give_back(Batch *b) {
    std::lock_guard lock(mutex_);
    free_.push_back(b);
    free_cv_.notify_all();
}

void Queue::release(Batch *b) {
    std::lock_guard lock(mutex_);
    if (b->oversized) --oversized_;
    written_ = b->seq + 1;
    free_.push_back(b);
    free_cv_.notify_all();
    turn_cv_.notify_all();
}

bool Queue::wait_turn(const Batch &b) {
    std::unique_lock lock(mutex_);
    turn_cv_.wait(lock, [&] { return written_ == b.seq || cancelled_; });
    return !cancelled_;
}

void Queue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    work_cv_.notify_all();
    done_cv_.notify_all();
}

void Queue::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    free_cv_.notify_all();
    work_cv_.notify_all();
    done_cv_.notify_all();
    turn_cv_.notify_all();
}

}  // namespace orvalt::cli
