/*
 * Keeps one status line on standard error from a thread of its own and lets reports through
 * between redraws. The read and statement counters are atomics, so counting takes no lock, while
 * the mutex covers the flags and each write made here, so that a report and the bar cannot mix.
 * Whoever writes while `drawn_` is set first erases the line and resets the flag.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "system.h"
#include "visible.h"

namespace orvalt::cli {

namespace {

using namespace std::chrono_literals;

constexpr auto kDelay = 1s;
constexpr auto kInterval = 200ms;
constexpr std::string_view kClear = "\r\033[K";

int terminalWidth() {
    return system::terminalWidth(system::kStderr);
}

// Rounds to the nearest second before splitting, so 59.6 gives 1:00 and not 0:60; 3725 gives
// 1:02:05.
std::string clockText(double seconds) {
    auto s = static_cast<long long>(seconds + 0.5);
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    return buf;
}

}  // namespace

Progress::Progress(bool showBar, std::int64_t total) : total_(total) {
    if (showBar) thread_ = std::thread([this] { run(); });
}

Progress::~Progress() {
    finish();
}

void Progress::run() {
    std::unique_lock lock(mutex_);
    // Returns true only when stopped, so a run that ends within the delay never shows a bar.
    if (wake_.wait_for(lock, kDelay, [this] { return stop_; })) return;
    while (!stop_) {
        if (!held_) draw();
        // The wait gives the mutex up, which is when reports and hold() get in; finish() cuts it
        // short.
        wake_.wait_for(lock, kInterval, [this] { return stop_; });
    }
}

void Progress::draw() {
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    auto read = static_cast<double>(read_.load(std::memory_order_relaxed));
    auto statements = static_cast<double>(statements_.load(std::memory_order_relaxed));
    double rate = elapsed > 0 ? statements / elapsed : 0;

    char tail[96];
    std::string line = "orvalt ";
    if (total_ > 0) {
        double fraction = std::min(1.0, read / static_cast<double>(total_));
        std::string left = "--:--";
        // Assumes the rest goes at the average pace so far: 25 of 100 bytes in 10 s leaves 10 * 75
        // / 25 = 30 s.
        if (read > 0) left = clockText(elapsed * (static_cast<double>(total_) - read) / read);
        std::snprintf(tail, sizeof tail, " %3d%%  %.0f statements/s  %s left",
                      static_cast<int>(fraction * 100), rate, left.c_str());
        // The bar takes what the text leaves, up to 40 cells. At 80 columns with a 35-character
        // tail that is 80 - 1 - 7 - 35 - 2 = 35 cells, and at 25% 8 of them are filled.
        int bar = std::clamp(terminalWidth() - 1 - static_cast<int>(line.size()) -
                                 static_cast<int>(std::string_view(tail).size()) - 2,
                             0, 40);
        int full = static_cast<int>(fraction * bar);
        line += '[';
        line.append(static_cast<std::size_t>(full), '#');
        line.append(static_cast<std::size_t>(bar - full), '.');
        line += ']';
    } else {
        std::snprintf(tail, sizeof tail, "%.1f MB read  %.0f statements/s", read / 1e6, rate);
    }
    line += tail;
    // The last column stays empty: a line that wrapped would leave a row behind, as kClear erases
    // only the row the cursor is on.
    line.resize(std::min<std::size_t>(line.size(), static_cast<std::size_t>(terminalWidth() - 1)));
    system::writeStandardError(std::string(kClear) + line);
    drawn_ = true;
}

void Progress::hold(bool held) {
    std::lock_guard lock(mutex_);
    held_ = held;
    if (held_ && drawn_) {
        system::writeStandardError(kClear);
        drawn_ = false;
    }
}

void Progress::print(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (drawn_) {
        system::writeStandardError(kClear);
        drawn_ = false;  // redrawn at the next tick
    }
    // Reports name files and quote logs: nothing of theirs may reach the
    // terminal as a control.
    system::writeStandardError(visible(text));
}

void Progress::finish() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        if (drawn_) {
            system::writeStandardError(kClear);
            drawn_ = false;
        }
    }
    wake_.notify_all();
    // Joined after the mutex is released, because run() has to take it again to leave its wait. A
    // second call, such as the destructor's, finds nothing to join.
    if (thread_.joinable()) thread_.join();
}

}  // namespace orvalt::cli
