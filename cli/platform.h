// What the tool needs from the operating system beyond files: standard
// descriptors, terminals, cores and interrupts. platform_posix.cpp holds the
// POSIX side; together with input.cpp and output.cpp it is all of the tool
// that calls the system directly.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orvalt::cli {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the run opens takes their place (a report must never land in the
// output file because standard error was closed).
void open_missing_standard_descriptors();

// The number of cores this process may run on.
int available_cores();

enum class Stream { kIn, kOut, kErr };
bool is_terminal(Stream stream);
// The width of the terminal on standard error, 80 when unknown.
int terminal_width();
// Writes all of `text` to standard error, giving up quietly when it cannot.
void write_standard_error(std::string_view text);

// The one place that knows which temporary name exists on disk, if any.
class TemporaryNames {
  public:
    // Runs `step` with interrupts held off; the name it returns (empty for
    // none) is then the one an interrupt removes.
    virtual void change(const std::function<std::string()> &step) = 0;

  protected:
    ~TemporaryNames() = default;
};

// From construction to destruction, SIGINT, SIGTERM and SIGHUP remove the
// temporary name before the process dies of them, as if uncaught. A signal
// that the parent set to be ignored (nohup, trap '' TERM) stays ignored.
// Create it before any other thread, so that every thread inherits the mask.
class InterruptGuard final : public TemporaryNames {
  public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard &) = delete;
    InterruptGuard &operator=(const InterruptGuard &) = delete;

    void change(const std::function<std::string()> &step) override;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvalt::cli
