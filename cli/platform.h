// What orvalt needs from the operating system, one file per system:
// platform_posix.cpp and platform_windows.cpp. Paths are UTF-8 everywhere;
// descriptors read and write bytes unchanged (binary mode on Windows).
// Failures return -1 or false with errno set, as the POSIX calls do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvalt::cli::platform {

// Puts the standard streams in binary mode and returns argv[1..] as UTF-8,
// whatever code page the console uses.
std::vector<std::string> start(int argc, char **argv);

// Line ends when neither --crlf nor --lf is given: the system's own.
bool crlf_by_default();

// The number of cores this process may run on.
int available_cores();

// The characters that end a directory in a path.
extern const char kPathSeparators[];

constexpr int kStdin = 0;
constexpr int kStdout = 1;
constexpr int kStderr = 2;

struct FileInfo {
    bool directory = false;
    bool regular = false;
    std::int64_t size = 0;
    int mode = 0;  // permission bits, where the system has them
};
bool info(const std::string &path, FileInfo &out);
bool info(int fd, FileInfo &out);
bool readable(const std::string &path);
// The read position of a seekable descriptor, else -1.
std::int64_t position(int fd);

int open_read(const std::string &path);
// An existing file that is not replaced (a device or a pipe).
int open_write(const std::string &path);
// Creates a new file from `pattern`, whose last six characters are
// replaced to make the name unique; the file can be removed while open.
int create_temporary(std::string &pattern, int mode);
std::ptrdiff_t read(int fd, char *data, std::size_t size);
std::ptrdiff_t write(int fd, const char *data, std::size_t size);
bool close(int fd);
// Flushes the file's data to the disk.
bool sync(int fd);
// Renames `from` to `to`, replacing `to` in one step.
bool replace(const std::string &from, const std::string &to);
// Makes a rename in `directory` durable, where the system needs that.
void sync_directory(const std::string &directory);
bool remove(const std::string &path);
// The file a path names after following links; `path` when unknown.
std::string resolve(const std::string &path);
// Permission bits of a new file (0666 less the umask).
int new_file_mode();

// Whether `fd` is a terminal that can show the progress bar.
bool is_terminal(int fd);
// Columns of the terminal on `fd`; 80 when unknown.
int terminal_width(int fd);

// Removes the temporary output file when the run is interrupted (Ctrl-C,
// a termination request), so that no half-written file is left beside the
// real one. Created before any other thread, so that on POSIX systems the
// signals are blocked everywhere.
class InterruptGuard {
  public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard &) = delete;
    InterruptGuard &operator=(const InterruptGuard &) = delete;

    void remove_on_interrupt(std::string path);

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace orvalt::cli::platform
