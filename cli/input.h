// Input files, read in chunks through a plain descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orvalt::cli {

// The name an input goes by in messages.
std::string displayName(const std::string &path);

// One open input. Standard input is borrowed, never closed.
class InputFile {
  public:
    InputFile() = default;
    InputFile(InputFile &&other) noexcept;
    InputFile &operator=(InputFile &&other) noexcept;
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    ~InputFile();

    // Opens `path` ("-" is standard input). On failure returns nothing and
    // sets `error` to a message naming the file and the system's reason.
    static std::optional<InputFile> open(const std::string &path, std::string &error);

    // Reads up to `size` bytes; 0 at the end. On failure returns -1 and sets
    // `error`.
    std::ptrdiff_t read(char *data, std::size_t size, std::string &error);

    // Checks that `path` can be opened for reading without opening it (a
    // pipe would block), and returns the bytes it holds when that is known
    // (a regular file), else -1. On failure returns nothing and sets `error`.
    static std::optional<std::int64_t> check(const std::string &path, std::string &error);

    const std::string &name() const { return name_; }
    // Whether it is a terminal, where a person types.
    bool isTerminal() const;

    // For a regular file: the bytes from the read position to its end.
    struct Extent {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
    };
    std::optional<Extent> regularExtent() const;
    // Moves the read position; false when that fails.
    bool seek(std::uint64_t offset);

  private:
    friend class PositionedInput;
    int fd_ = -1;
    bool owned_ = false;
    std::string name_;
};

// A regular file read by position: each batch reads its own part, in the
// worker that formats it, so no one thread copies the whole input. Shared
// by the batches in flight, which may outlive the reader's turn at the file.
class PositionedInput {
  public:
    // Null where the system cannot read by position or no descriptor is left.
    static std::shared_ptr<const PositionedInput> of(const InputFile &in);
    PositionedInput(const PositionedInput &) = delete;
    PositionedInput &operator=(const PositionedInput &) = delete;
    ~PositionedInput();

    // Reads up to `size` bytes at `offset`: fewer only where the file ends
    // (it may have shrunk meanwhile). On failure returns -1 and sets `error`.
    std::ptrdiff_t read(char *data, std::size_t size, std::uint64_t offset,
                        std::string &error) const;

  private:
    PositionedInput(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    int fd_;
    std::string name_;
};

}  // namespace orvalt::cli
