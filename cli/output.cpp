#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace orvalt::cli {

namespace {

std::string directory_of(const std::string &path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t current_umask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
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
    if (owned_) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool Output::fail(const std::string &what, int err, std::string &error) const {
    error = what + ": " + std::strerror(err);
    return false;
}

std::optional<Output> Output::open(const std::string &path, std::string &error) {
    Output out;
    if (path.empty() || path == "-") {
        out.fd_ = STDOUT_FILENO;
        out.name_ = "standard output";
        return out;
    }
    out.name_ = path;

    // Write through a symbolic link to the file it names, and keep the
    // permissions of the file being replaced.
    std::string target = path;
    mode_t mode = 0666 & ~current_umask();
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            out.fail(path, EISDIR, error);
            return std::nullopt;
        }
        if (!S_ISREG(st.st_mode)) {
            // A device or a pipe: there is nothing to replace, write to it.
            out.fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (out.fd_ < 0) {
                out.fail(path, errno, error);
                return std::nullopt;
            }
            out.owned_ = true;
            return out;
        }
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
        mode = st.st_mode & 0777;
    }

    std::string pattern = directory_of(target) + "/." + base_of(target) + ".orvalt-XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        out.fail(path, errno, error);
        return std::nullopt;
    }
    out.fd_ = fd;
    out.owned_ = true;
    out.path_ = target;
    out.temp_ = pattern;
    if (::fchmod(fd, mode) != 0) {
        out.fail(path, errno, error);
        return std::nullopt;
    }
    return out;
}

bool Output::write(std::string_view data, std::string &error) {
    while (!data.empty()) {
        ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(name_, errno, error);
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool Output::commit(std::string &error) {
    if (temp_.empty()) return true;
    if (::fsync(fd_) != 0) return fail(name_, errno, error);
    int fd = std::exchange(fd_, -1);
    owned_ = false;
    if (::close(fd) != 0) return fail(name_, errno, error);
    if (::rename(temp_.c_str(), path_.c_str()) != 0) return fail(name_, errno, error);
    temp_.clear();
    // Make the rename itself durable; a failure here loses nothing written.
    int dir = ::open(directory_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace orvalt::cli
