#include "output.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform.h"

namespace orvalt::cli {

namespace {

// The directory keeps its closing separator: "/" and "C:\\" stay roots.
std::string directory_of(const std::string &path) {
    auto slash = path.find_last_of(platform::kPathSeparators);
    if (slash == std::string::npos) return "./";
    return path.substr(0, slash + 1);
}

std::string base_of(const std::string &path) {
    auto slash = path.find_last_of(platform::kPathSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Output::Output(Output &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owned_(std::exchange(other.owned_, false)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      temp_(std::move(other.temp_)) {
    other.temp_.clear();
}

Output::~Output() {
    if (owned_) platform::close(fd_);
    if (!temp_.empty()) platform::remove(temp_);
}

bool Output::fail(const std::string &what, int err, std::string &error) const {
    error = what + ": " + std::strerror(err);
    return false;
}

std::optional<Output> Output::open(const std::string &path, std::string &error) {
    Output out;
    if (path.empty() || path == "-") {
        out.fd_ = platform::kStdout;
        out.name_ = "standard output";
        return out;
    }
    out.name_ = path;

    // Write through a symbolic link to the file it names, and keep the
    // permissions of the file being replaced.
    std::string target = path;
    int mode = platform::new_file_mode();
    platform::FileInfo st;
    if (platform::info(path, st)) {
        if (st.directory) {
            out.fail(path, EISDIR, error);
            return std::nullopt;
        }
        if (!st.regular) {
            // A device or a pipe: there is nothing to replace, write to it.
            out.fd_ = platform::open_write(path);
            if (out.fd_ < 0) {
                out.fail(path, errno, error);
                return std::nullopt;
            }
            out.owned_ = true;
            return out;
        }
        target = platform::resolve(path);
        mode = st.mode;
    }

    std::string pattern = directory_of(target) + "." + base_of(target) + ".orvalt-XXXXXX";
    int fd = platform::create_temporary(pattern, mode);
    if (fd < 0) {
        out.fail(path, errno, error);
        return std::nullopt;
    }
    out.fd_ = fd;
    out.owned_ = true;
    out.path_ = target;
    out.temp_ = pattern;
    return out;
}

bool Output::write(std::string_view data, std::string &error) {
    while (!data.empty()) {
        std::ptrdiff_t n = platform::write(fd_, data.data(), data.size());
        if (n < 0) return fail(name_, errno, error);
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool Output::commit(std::string &error) {
    if (temp_.empty()) return true;
    if (!platform::sync(fd_)) return fail(name_, errno, error);
    int fd = std::exchange(fd_, -1);
    owned_ = false;
    if (!platform::close(fd)) return fail(name_, errno, error);
    if (!platform::replace(temp_, path_)) return fail(name_, errno, error);
    temp_.clear();
    // Make the rename itself durable; a failure here loses nothing written.
    platform::sync_directory(directory_of(path_));
    return true;
}

}  // namespace orvalt::cli
