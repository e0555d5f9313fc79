// Standard error during a run: the reports, and on a terminal a progress
// bar that appears once the run has taken about a second, while the input
// comes from a file or a pipe (never over what a person types).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>

namespace orvalt::cli {

class Progress {
  public:
    // `showBar` is decided by the caller (terminal, not quiet). `total` is
    // the number of input bytes, or -1 when unknown.
    Progress(bool showBar, std::int64_t total);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void addRead(std::uint64_t bytes) { read_.fetch_add(bytes, std::memory_order_relaxed); }
    void addStatements(std::uint64_t n) { statements_.fetch_add(n, std::memory_order_relaxed); }

    // While held, the bar is not shown: the input being read is a terminal.
    void hold(bool held);

    // Writes report lines to standard error, clearing the bar first, as
    // visible() shows them.
    void print(std::string_view text);

    // Removes the bar and stops drawing it.
    void finish();

  private:
    void run();
    void draw();  // with mutex_ held

    const std::int64_t total_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::atomic<std::uint64_t> read_{0};
    std::atomic<std::uint64_t> statements_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool drawn_ = false;
    bool held_ = false;
    std::thread thread_;
};

}  // namespace orvalt::cli
