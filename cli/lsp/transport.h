// The protocol's framing over standard input and output: each message is a
// "Content-Length: N" header, an empty line and N bytes of JSON.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvalt::cli::lsp {

class Transport {
  public:
    // Bytes that a body's string holds beyond its end, so that a parser
    // may read past the last byte a block at a time without a copy.
    static constexpr std::size_t kPadding = 64;

    // The next message's body, with kPadding bytes of capacity spare;
    // nullopt at the end of the input, or when a header cannot be read (the
    // stream can no longer be followed).
    std::optional<std::string> read();

    // Writes one message whole, its body the parts one after another, from
    // any thread, in one system call where the pipe takes it all: a body of
    // megabytes is never copied to be framed. False when the client is gone.
    bool write(std::span<const std::string_view> body);
    bool write(std::initializer_list<std::string_view> body) {
        return write(std::span(body.begin(), body.size()));
    }

  private:
    bool fill();
    bool readInto(char *to, std::size_t length);
    std::string buffer_;
    std::size_t start_ = 0;
    std::mutex writing_;
};

}  // namespace orvalt::cli::lsp
