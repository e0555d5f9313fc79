#include "worker_pool.h"

#include <memory>

namespace orvalt::cli {

WorkerPool &WorkerPool::shared() {
    static WorkerPool pool;
    return pool;
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    for (Slot *s : slots_) s->work.notify_one();
    for (Slot *s : slots_) {
        s->thread.join();
        delete s;
    }
}

void WorkerPool::serve(std::size_t slot) {
    std::unique_lock lock(mutex_);
    for (;;) {
        slots_[slot]->work.wait(lock, [&] { return stopping_ || slots_[slot]->task; });
        if (stopping_ && !slots_[slot]->task) return;
        std::function<void()> task = std::move(slots_[slot]->task);
        slots_[slot]->task = nullptr;
        lock.unlock();
        task();  // the caller's tasks catch what they throw
        task = nullptr;
        lock.lock();
        if (--running_ == 0) done_.notify_all();
    }
}

void WorkerPool::start(std::vector<std::function<void()>> tasks) {
    std::unique_lock lock(mutex_);
    // Every thread is idle between runs: a run takes the first ones, and
    // new ones when it needs more than there are (std::system_error when
    // the system cannot start them, with those given so far running).
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (i == slots_.size()) {
            auto slot = std::make_unique<Slot>();
            slot->thread = std::thread([this, i] { serve(i); });
            slots_.push_back(slot.release());
        }
        slots_[i]->task = std::move(tasks[i]);
        ++running_;
        slots_[i]->work.notify_one();
    }
}

void WorkerPool::wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return running_ == 0; });
}

}  // namespace orvalt::cli
