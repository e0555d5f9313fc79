// What orvalt needs from the operating system, one file per system:
// system_posix.cpp and system_windows.cpp are all of the tool that calls
// the system directly. Paths are UTF-8 everywhere; descriptors read and
// write bytes unchanged (binary mode on Windows). Failures return -1 or
// false with errno set, as the POSIX calls do.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvalt::cli::system {

// Opens the null device on each of descriptors 0, 1 and 2 that is closed, so
// that no file the run opens takes their place (a report must never land in
// the output file because standard error was closed); puts the standard
// streams in binary mode; and returns argv[1..] as UTF-8, whatever code page
// the console uses. Call it before anything is opened.
std::vector<std::string> start(int argc, char **argv);

// Line ends when neither --crlf nor --lf is given: the system's own.
bool crlfByDefault();

// The number of cores this process may run on.
int availableCores();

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
    // Where the system has them; a replaced file keeps them.
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    // What tells that a file changed: its device and number, where the
    // system has them, and its last change in nanoseconds.
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    std::int64_t modified = 0;
};
bool info(const std::string &path, FileInfo &out);
bool info(int fd, FileInfo &out);
bool readable(const std::string &path);
// The read position of a seekable descriptor, else -1.
std::int64_t position(int fd);

int openRead(const std::string &path);
// An existing file that is not replaced (a device or a pipe).
int openWrite(const std::string &path);
std::ptrdiff_t read(int fd, char *data, std::size_t size);
// Reads at `offset`, leaving the descriptor's position alone, so that
// several threads can each read their own part of one file. Where the
// system offers no such read, kReadAt is false and readAt fails.
extern const bool kReadAt;
std::ptrdiff_t readAt(int fd, char *data, std::size_t size, std::uint64_t offset);
// Moves the read position; false when the descriptor cannot seek.
bool seek(int fd, std::uint64_t offset);
// A second descriptor for the same open file; -1 on failure.
int duplicate(int fd);
std::ptrdiff_t write(int fd, const char *data, std::size_t size);
bool close(int fd);
// Flushes the file's data to the disk.
bool sync(int fd);
bool remove(const std::string &path);
// The file a path names after following links; `path` when unknown.
std::string resolve(const std::string &path);
// Permission bits of a new file (0666 less the umask).
int newFileMode();

// Whether writing to `path` may follow it, when it is a symbolic link:
// never to nothing, and in a sticky world-writable `directory` (such as
// /tmp) only when the link belongs to the caller or to the directory's
// owner, the kernel's protected-symlink rule whatever the kernel is set to.
// Otherwise another user could point it at a file only the caller may
// write. False with `error` set to say why it is not followed.
bool mayFollow(const std::string &path, const std::string &directory, std::string &error);

// The output's new contents, before they get their name. An unnamed file in
// `directory` that no signal, not even SIGKILL, can leave behind; -1 with
// errno EOPNOTSUPP where the file system or the system has none.
int createUnnamed(const std::string &directory);
// Gives the unnamed file `fd` the new name `name`; EEXIST when it is taken.
bool linkUnnamed(int fd, const std::string &name);
// A new file of that name, only for the owner; EEXIST when it is taken.
// It can be removed while it is open.
int createNew(const std::string &name);
// An owner no file has: removeAbandoned then takes the caller's files only.
inline constexpr std::uint32_t kNoOwner = 0xFFFFFFFF;
// Holds a lock on the open file `fd` until it is closed: a temporary file
// that a killed run left beside its target is told from one of a run still
// going by the lock, which dies with its process.
bool hold(int fd);
// Removes the files in `directory` (which ends with a separator) named
// `prefix` and `suffixLength` characters more that a killed run left:
// regular files whose lock is gone, belonging to the caller or to `owner`.
void removeAbandoned(const std::string &directory, const std::string &prefix,
                     std::size_t suffixLength, std::uint32_t owner);
// Gives `fd` the owner and group of `like` where they differ from the
// caller's, and then its permission bits (after, as a change of owner may
// clear the set-id bits). Where the system has neither, nothing to do.
bool setOwner(int fd, const FileInfo &like);
bool setMode(int fd, int mode);
// Renames `from` to `to`, replacing `to` in one step.
bool replace(const std::string &from, const std::string &to);
// Makes a rename in `directory` durable, where the system needs that.
void syncDirectory(const std::string &directory);

// Whether `fd` is a terminal: where a person types, or, for an output, one
// that can show the progress bar.
bool isTerminal(int fd);
// Columns of the terminal on `fd`; 80 when unknown.
int terminalWidth(int fd);

// Writes all of `data`; false with errno set when the system refuses.
inline bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        std::ptrdiff_t n = write(fd, data.data(), data.size());
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes all of `text` to standard error, giving up quietly when it cannot:
// there is nowhere left to complain to.
inline void writeStandardError(std::string_view text) {
    writeAll(kStderr, text);
}

// The one place that knows which temporary name exists on disk, if any.
class TemporaryNames {
  public:
    // Runs `step` with interrupts held off; the name it returns (empty for
    // none) is then the one an interrupt removes.
    virtual void change(const std::function<std::string()> &step) = 0;

  protected:
    ~TemporaryNames() = default;
};

// From construction to destruction, an interrupt (SIGINT, SIGTERM and
// SIGHUP; Ctrl-C and the console's other events on Windows) removes the
// temporary name before the process dies of it, as if uncaught. One that
// the parent set to be ignored (nohup, trap '' TERM) stays ignored. Create
// it before any other thread, so that on POSIX systems every thread inherits
// the signal mask.
class InterruptGuard final : public TemporaryNames {
  public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard &) = delete;
    InterruptGuard &operator=(const InterruptGuard &) = delete;

    void change(const std::function<std::string()> &step) override;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace orvalt::cli::system
