/*
 * Passes a fixed set of batches round a circle: acquire, submit, take, formatted, next, release,
 * and free again. submit() numbers them, workers may finish in any order, and the ring puts them
 * back in sequence for the writer. One mutex guards the shared state, with a condition variable
 * for each kind of wait. close() lets the remaining work drain, while cancel() makes waiting calls
 * give up with null or false.
 */
#include "queue.h"

#include <utility>

namespace orvalt::cli {

void Tally::add(const Tally &t) {
    units += t.units;
    formatted += t.formatted;
    unchanged += t.unchanged;
    unknown += t.unknown;
    cut += t.cut;
    tooLong += t.tooLong;
    noMemory += t.noMemory;
    gaveUp += t.gaveUp;
    nul += t.nul;
    changed += t.changed;
}

namespace {
constexpr std::size_t kKeep = 4 << 20;
}  // namespace

void Batch::reset(std::size_t fileIndex) {
    file = fileIndex;
    kind = Kind::kLines;
    ends = hasNul = bom = oversized = crlf = false;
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
    : ring_(size, nullptr), oversizedLimit_(oversized) {
    pool_.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        pool_.push_back(std::make_unique<Batch>());
        free_.push_back(pool_.back().get());
    }
}

Batch *Queue::acquire(std::size_t file) {
    std::unique_lock lock(mutex_);
    freeCv_.wait(lock, [&] { return !free_.empty() || cancelled_; });
    if (cancelled_) return nullptr;
    Batch *b = free_.back();
    free_.pop_back();
    lock.unlock();
    // Done without the lock, as the batch is off the free list and belongs to the caller alone.
    b->reset(file);
    return b;
}

// Only waits and reserves nothing: the count rises in submit(), so the limit of one relies on a
// single reader calling both.
bool Queue::roomForOversized() {
    std::unique_lock lock(mutex_);
    freeCv_.wait(lock, [&] { return oversized_ == 0 || cancelled_; });
    return !cancelled_;
}

void Queue::submit(Batch *b) {
    std::lock_guard lock(mutex_);
    b->seq = nextSeq_++;
    b->oversized = b->input.size() > oversizedLimit_;
    if (b->oversized) ++oversized_;
    work_.push_back(b);
    workCv_.notify_one();
}

Batch *Queue::take() {
    std::unique_lock lock(mutex_);
    workCv_.wait(lock, [&] { return workHead_ < work_.size() || closed_ || cancelled_; });
    if (cancelled_ || workHead_ == work_.size()) return nullptr;
    Batch *b = work_[workHead_++];
    // Taking moves an index instead of shifting the vector, which is emptied once all of it was
    // taken.
    if (workHead_ == work_.size()) {
        work_.clear();
        workHead_ = 0;
    }
    return b;
}

void Queue::formatted(Batch *b) {
    std::lock_guard lock(mutex_);
    // In a ring of 4, batch 6 goes to slot 2. The writer is woken only for the batch it waits for;
    // later ones stay parked until next() reaches them.
    ring_[b->seq % ring_.size()] = b;
    if (b->seq == writeNext_) doneCv_.notify_one();
}

Batch *Queue::next() {
    std::unique_lock lock(mutex_);
    auto ready = [&] {
        Batch *b = ring_[writeNext_ % ring_.size()];
        return b != nullptr && b->seq == writeNext_;
    };
    doneCv_.wait(lock,
                 [&] { return ready() || cancelled_ || (closed_ && writeNext_ == nextSeq_); });
    if (cancelled_ || !ready()) return nullptr;
    // The slot has to be emptied: in a ring of 4, batch 2 reused as 6 would otherwise look ready
    // in slot 2 before it was formatted.
    Batch *b = std::exchange(ring_[writeNext_ % ring_.size()], nullptr);
    ++writeNext_;
    return b;
}

// The batch has no number of this round yet, so the sequence keeps no gap that the writer would
// wait on.
void Queue::giveBack(Batch *b) {
    std::lock_guard lock(mutex_);
    free_.push_back(b);
    freeCv_.notify_all();
}

void Queue::release(Batch *b) {
    std::lock_guard lock(mutex_);
    if (b->oversized) --oversized_;
    // Moves on release, not when next() hands the batch out, so a worker in waitTurn() cannot
    // write while the writer is still busy with the batch before.
    written_ = b->seq + 1;
    free_.push_back(b);
    // Wakes all, since acquire() and roomForOversized() wait here for different things.
    freeCv_.notify_all();
    turnCv_.notify_all();
}

bool Queue::waitTurn(const Batch &b) {
    std::unique_lock lock(mutex_);
    turnCv_.wait(lock, [&] { return written_ == b.seq || cancelled_; });
    return !cancelled_;
}

// Belongs after the last submit(): next() takes the count of submitted batches as final once this
// is set.
void Queue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    workCv_.notify_all();
    doneCv_.notify_all();
}

void Queue::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    freeCv_.notify_all();
    workCv_.notify_all();
    doneCv_.notify_all();
    turnCv_.notify_all();
}

}  // namespace orvalt::cli
