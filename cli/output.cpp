#include "output.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>

namespace orvalt::cli {

namespace {

// The directory keeps its closing separator: "/" and "C:\\" stay roots.
std::string directoryOf(const std::string &path) {
    auto slash = path.find_last_of(system::kPathSeparators);
    if (slash == std::string::npos) return "./";
    return path.substr(0, slash + 1);
}

std::string baseOf(const std::string &path) {
    auto slash = path.find_last_of(system::kPathSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary file beside `target` is named this and kRandomLetters
// letters more.
std::string temporaryPrefix(const std::string &target) {
    // Appended, not "." + ...: GCC 12 warns of an overlap that is not there.
    std::string prefix = ".";
    prefix += baseOf(target);
    prefix += ".orvalt-";
    return prefix;
}
constexpr std::size_t kRandomLetters = 8;

// A name for the temporary file beside `target`; creating it exclusively
// tells if it is taken.
std::string temporaryName(const std::string &target) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The clock too: where random_device has no source of entropy (MinGW's
    // on a processor without RDRAND) it gives the same numbers every time.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::mt19937_64 random(std::random_device{}() ^ static_cast<std::uint64_t>(now));
    std::string name = directoryOf(target) + temporaryPrefix(target);
    for (std::size_t i = 0; i < kRandomLetters; ++i)
        name += kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

// Runs `attempt` on fresh temporary names beside `target` until one is not
// taken; false with errno set when every one failed.
template <class Attempt>
bool withFreshName(const std::string &target, Attempt attempt) {
    for (int tries = 0; tries < 100; ++tries) {
        if (attempt(temporaryName(target))) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace

Output::Output(Output &&other) noexcept
    : names_(other.names_),
      fd_(std::exchange(other.fd_, -1)),
      owned_(std::exchange(other.owned_, false)),
      unnamed_(std::exchange(other.unnamed_, false)),
      durable_(other.durable_),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      temp_(std::move(other.temp_)),
      original_(other.original_),
      shown_(std::move(other.shown_)) {
    other.temp_.clear();
}

Output::~Output() {
    if (owned_) system::close(fd_);
    if (!temp_.empty()) {
        names_->change([&] {
            system::remove(temp_);
            return std::string();
        });
    }
}

bool Output::fail(const std::string &what, int err, std::string &error) const {
    error = what + ": " + std::strerror(err);
    return false;
}

std::optional<Output> Output::open(const std::string &path, Mode mode,
                                   system::TemporaryNames &names, std::string &error) {
    Output out(names);
    if (path.empty() || path == "-") {
        out.fd_ = system::kStdout;
        out.name_ = "standard output";
        return out;
    }
    out.name_ = path;
    if (!system::mayFollow(path, directoryOf(path), error)) return std::nullopt;

    // Write through a symbolic link to the file it names, and keep the
    // permissions (and for -i the owner) of the file being replaced.
    std::string target = path;
    int perms = system::newFileMode();
    system::FileInfo st;
    bool existing = false;
    if (system::info(path, st)) {
        if (st.directory) {
            out.fail(path, EISDIR, error);
            return std::nullopt;
        }
        if (!st.regular) {
            if (mode == Mode::kReplace) {
                error = path + ": not a regular file; cannot be replaced";
                return std::nullopt;
            }
            // A device or a pipe: there is nothing to replace, write to it.
            out.fd_ = system::openWrite(path);
            if (out.fd_ < 0) {
                out.fail(path, errno, error);
                return std::nullopt;
            }
            out.owned_ = true;
            return out;
        }
        target = system::resolve(path);
        perms = st.mode;
        existing = true;
    }
    out.path_ = target;
    out.durable_ = mode == Mode::kReplace;
    if (mode == Mode::kReplace) out.original_ = st;
    // A run killed between giving its file a temporary name and renaming
    // it over the target left that name behind (no system can link a file
    // over another in one step); the next run on the target removes it.
    system::removeAbandoned(directoryOf(target), temporaryPrefix(target), kRandomLetters,
                            existing ? st.owner : system::kNoOwner);

    // Unnamed first: no signal, not even SIGKILL, can leave it behind.
    int fd = system::createUnnamed(directoryOf(target));
    if (fd >= 0) {
        out.unnamed_ = true;
    } else if (errno == EOPNOTSUPP) {
        // The file system cannot: a named file, removed on interrupt.
        int err = 0;
        names.change([&] {
            withFreshName(target, [&](const std::string &name) {
                fd = system::createNew(name);
                if (fd >= 0) out.temp_ = name;
                return fd >= 0;
            });
            err = errno;
            return out.temp_;
        });
        if (fd < 0) errno = err;
    }
    if (fd < 0) {
        out.fail(path, errno, error);
        return std::nullopt;
    }
    out.fd_ = fd;
    out.owned_ = true;
    // Held from now until the process ends: tells the next run's
    // removeAbandoned that this file is still in use.
    if (!system::hold(fd)) {
        out.fail(path, errno, error);
        return std::nullopt;
    }
    if (existing && !system::setOwner(fd, st) && mode == Mode::kReplace) {
        error = path + ": cannot keep its owner: " + std::strerror(errno);
        return std::nullopt;
    }
    if (!system::setMode(fd, perms)) {
        out.fail(path, errno, error);
        return std::nullopt;
    }
    return out;
}

bool Output::write(std::string_view data, std::string &error) {
    if (shown_) {
        std::string text;
        shown_->append(text, data);
        data = text;
        return system::writeAll(fd_, data) || fail(name_, errno, error);
    }
    return system::writeAll(fd_, data) || fail(name_, errno, error);
}

void Output::showVisibly() {
    shown_.emplace(LineEnds::kCrLf);
}

bool Output::commit(std::string &error) {
    if (shown_) {
        std::string rest;
        shown_->finish(rest);
        if (!rest.empty() && !system::writeAll(fd_, rest)) return fail(name_, errno, error);
    }
    if (path_.empty()) return true;
    if (durable_ && !system::sync(fd_)) return fail(name_, errno, error);
    // A file that grew or changed while it was read (a live log) stays as
    // it is now: what was read of it is not all it holds.
    system::FileInfo now;
    if (original_ && (!system::info(path_, now) || now.size != original_->size ||
                      now.modified != original_->modified || now.number != original_->number ||
                      now.device != original_->device)) {
        error = name_ + ": changed while it was formatted; left as it is";
        return false;
    }
    int err = 0;
    if (unnamed_) {
        // A link cannot replace a file: link under a fresh name, then rename
        // that over the target, both with interrupts held off.
        names_->change([&] {
            const bool linked = withFreshName(path_, [&](const std::string &name) {
                if (!system::linkUnnamed(fd_, name)) return false;
                if (!system::replace(name, path_)) {
                    err = errno;
                    system::remove(name);
                }
                return true;
            });
            if (!linked) err = errno;
            return std::string();
        });
    }
    int fd = std::exchange(fd_, -1);
    owned_ = false;
    if (!system::close(fd) && err == 0) err = errno;
    if (!unnamed_ && err == 0) {
        // Closed first: Windows renames an open file only when every
        // handle to it allows that.
        names_->change([&] {
            if (!system::replace(temp_, path_)) {
                err = errno;
                return temp_;
            }
            temp_.clear();
            return std::string();
        });
    }
    if (err != 0) return fail(name_, err, error);
    // Make the rename itself durable; a failure here loses nothing written.
    if (durable_) system::syncDirectory(directoryOf(path_));
    path_.clear();
    return true;
}

}  // namespace orvalt::cli
