#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace orvalt::cli {

std::string display_name(const std::string &path) {
    return path == "-" ? std::string("<stdin>") : path;
}

InputFile::InputFile(InputFile &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owned_(std::exchange(other.owned_, false)),
      name_(std::move(other.name_)) {}

InputFile &InputFile::operator=(InputFile &&other) noexcept {
    if (this != &other) {
        if (owned_) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        owned_ = std::exchange(other.owned_, false);
        name_ = std::move(other.name_);
    }
    return *this;
}

InputFile::~InputFile() {
    if (owned_) ::close(fd_);
}

std::optional<InputFile> InputFile::open(const std::string &path, std::string &error) {
    InputFile file;
    file.name_ = display_name(path);
    if (path == "-") {
        file.fd_ = STDIN_FILENO;
    } else {
        file.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file.fd_ < 0) {
            error = file.name_ + ": " + std::strerror(errno);
            return std::nullopt;
        }
        file.owned_ = true;
    }
    // A directory opens fine but cannot be read; say so now rather than
    // after the files before it have been formatted.
    struct stat st;
    if (::fstat(file.fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        error = file.name_ + ": " + std::strerror(EISDIR);
        return std::nullopt;
    }
    return file;
}

bool InputFile::is_terminal() const {
    return ::isatty(fd_) == 1;
}

std::ptrdiff_t InputFile::read(char *data, std::size_t size, std::string &error) {
    for (;;) {
        ssize_t n = ::read(fd_, data, size);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        error = name_ + ": " + std::strerror(errno);
        return -1;
    }
}

std::optional<std::int64_t> InputFile::check(const std::string &path, std::string &error) {
    struct stat st;
    const bool in = path == "-";
    if ((in ? ::fstat(STDIN_FILENO, &st) : ::stat(path.c_str(), &st)) != 0 ||
        (!in && ::access(path.c_str(), R_OK) != 0)) {
        error = display_name(path) + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        error = display_name(path) + ": " + std::strerror(EISDIR);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) return -1;
    off_t at = in ? ::lseek(STDIN_FILENO, 0, SEEK_CUR) : 0;
    if (at < 0) return -1;
    return st.st_size > at ? st.st_size - at : 0;
}

}  // namespace orvalt::cli
