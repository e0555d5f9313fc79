/*
 * Reads inputs in two ways: in sequence through the descriptor an InputFile holds, or at given
 * offsets through a duplicate held by a PositionedInput. The duplicate is made from an open
 * InputFile and has its own lifetime. Calls that take an `error` string fill it with the display
 * name and the text of errno, or of EISDIR for a directory.
 */
#include "input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "system.h"

namespace orvalt::cli {

std::string displayName(const std::string &path) {
    return path == "-" ? std::string("<stdin>") : path;
}

// The source is left with -1 and not owned, so its destructor closes nothing and the descriptor
// has one owner.
InputFile::InputFile(InputFile &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owned_(std::exchange(other.owned_, false)),
      name_(std::move(other.name_)) {}

InputFile &InputFile::operator=(InputFile &&other) noexcept {
    // Without this test, a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        if (owned_) system::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        owned_ = std::exchange(other.owned_, false);
        name_ = std::move(other.name_);
    }
    return *this;
}

InputFile::~InputFile() {
    if (owned_) system::close(fd_);
}

std::optional<InputFile> InputFile::open(const std::string &path, std::string &error) {
    InputFile file;
    file.name_ = displayName(path);
    if (path == "-") {
        file.fd_ = system::kStdin;
    } else {
        file.fd_ = system::openRead(path);
        if (file.fd_ < 0) {
            error = file.name_ + ": " + std::strerror(errno);
            return std::nullopt;
        }
        file.owned_ = true;
    }
    // A directory opens fine but cannot be read; say so now rather than
    // after the files before it have been formatted.
    system::FileInfo st;
    // A failed query does not reject the input. On the directory path, the destructor of `file`
    // closes the descriptor.
    if (system::info(file.fd_, st) && st.directory) {
        error = file.name_ + ": " + std::strerror(EISDIR);
        return std::nullopt;
    }
    return file;
}

bool InputFile::isTerminal() const {
    return system::isTerminal(fd_);
}

std::ptrdiff_t InputFile::read(char *data, std::size_t size, std::string &error) {
    std::ptrdiff_t n = system::read(fd_, data, size);
    if (n < 0) error = name_ + ": " + std::strerror(errno);
    return n;
}

std::optional<InputFile::Extent> InputFile::regularExtent() const {
    system::FileInfo st;
    if (!system::info(fd_, st) || !st.regular) return std::nullopt;
    const std::int64_t at = system::position(fd_);
    if (at < 0) return std::nullopt;
    // A position past the end gives an empty extent: size 100 at position 150 becomes 150 to 150,
    // so `end` is never below `begin`.
    return Extent{static_cast<std::uint64_t>(at),
                  static_cast<std::uint64_t>(std::max(st.size, at))};
}

bool InputFile::seek(std::uint64_t offset) {
    return system::seek(fd_, offset);
}

std::shared_ptr<const PositionedInput> PositionedInput::of(const InputFile &in) {
    if (!system::kReadAt) return nullptr;
    const int fd = system::duplicate(in.fd_);
    if (fd < 0) return nullptr;
    return std::shared_ptr<const PositionedInput>(new PositionedInput(fd, in.name_));
}

PositionedInput::~PositionedInput() {
    system::close(fd_);
}

std::ptrdiff_t PositionedInput::read(char *data, std::size_t size, std::uint64_t offset,
                                     std::string &error) const {
    std::size_t got = 0;
    // A short read is not taken as the end: if 10 bytes are wanted and 4 arrive, the next call
    // asks for 6 at `offset` + 4. Only a read of 0 stops early.
    while (got < size) {
        const std::ptrdiff_t n = system::readAt(fd_, data + got, size - got, offset + got);
        if (n < 0) {
            error = name_ + ": " + std::strerror(errno);
            return -1;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::ptrdiff_t>(got);
}

std::optional<std::int64_t> InputFile::check(const std::string &path, std::string &error) {
    system::FileInfo st;
    const bool in = path == "-";
    // Evaluation stops at the first call that fails, so errno belongs to that call.
    if (!(in ? system::info(system::kStdin, st) : system::info(path, st)) ||
        (!in && !system::readable(path))) {
        error = displayName(path) + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (st.directory) {
        error = displayName(path) + ": " + std::strerror(EISDIR);
        return std::nullopt;
    }
    if (!st.regular) return -1;
    std::int64_t at = in ? system::position(system::kStdin) : 0;
    if (at < 0) return -1;
    // Standard input may be partly consumed: size 100 at position 40 leaves 60, and a position
    // past the end leaves 0, not a negative that would read as unknown.
    return st.size > at ? st.size - at : 0;
}

}  // namespace orvalt::cli
