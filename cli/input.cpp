#include "input.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform.h"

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
        if (owned_) platform::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        owned_ = std::exchange(other.owned_, false);
        name_ = std::move(other.name_);
    }
    return *this;
}

InputFile::~InputFile() {
    if (owned_) platform::close(fd_);
}

std::optional<InputFile> InputFile::open(const std::string &path, std::string &error) {
    InputFile file;
    file.name_ = display_name(path);
    if (path == "-") {
        file.fd_ = platform::kStdin;
    } else {
        file.fd_ = platform::open_read(path);
        if (file.fd_ < 0) {
            error = file.name_ + ": " + std::strerror(errno);
            return std::nullopt;
        }
        file.owned_ = true;
    }
    // A directory opens fine but cannot be read; say so now rather than
    // after the files before it have been formatted.
    platform::FileInfo st;
    if (platform::info(file.fd_, st) && st.directory) {
        error = file.name_ + ": " + std::strerror(EISDIR);
        return std::nullopt;
    }
    return file;
}

bool InputFile::is_terminal() const {
    return platform::is_terminal(fd_);
}

std::ptrdiff_t InputFile::read(char *data, std::size_t size, std::string &error) {
    std::ptrdiff_t n = platform::read(fd_, data, size);
    if (n < 0) error = name_ + ": " + std::strerror(errno);
    return n;
}

std::optional<std::int64_t> InputFile::check(const std::string &path, std::string &error) {
    platform::FileInfo st;
    const bool in = path == "-";
    if (!(in ? platform::info(platform::kStdin, st) : platform::info(path, st)) ||
        (!in && !platform::readable(path))) {
        error = display_name(path) + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (st.directory) {
        error = display_name(path) + ": " + std::strerror(EISDIR);
        return std::nullopt;
    }
    if (!st.regular) return -1;
    std::int64_t at = in ? platform::position(platform::kStdin) : 0;
    if (at < 0) return -1;
    return st.size > at ? st.size - at : 0;
}

}  // namespace orvalt::cli
