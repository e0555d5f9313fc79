// The threads of a whole run: a run of many files (-i formats each in a
// pipeline of its own) starts its writer and workers once, not once a file.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvalt::cli {

class WorkerPool {
  public:
    // The process's pool; its threads end with the process.
    static WorkerPool &shared();

    ~WorkerPool();

    // Starts every task on a thread of its own, at once: they may wait for
    // each other. One run at a time, from one thread.
    void start(std::vector<std::function<void()>> tasks);
    // Waits until every task that start() began has ended.
    void wait();

  private:
    // Each thread waits on its own condition, so that a run of two tasks
    // wakes two threads, not all the pool has.
    struct Slot {
        std::function<void()> task;
        std::condition_variable work;
        std::thread thread;
    };
    void serve(std::size_t slot);

    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<Slot *> slots_;
    std::size_t running_ = 0;
    bool stopping_ = false;
};

}  // namespace orvalt::cli
