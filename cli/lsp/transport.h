// The protocol's framing over standard input and output: each message is a
// "Content-Length: N" header, an empty line and N bytes of JSON.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace orvalt::cli::lsp {

class Transport {
  public:
    // The next message's body; nullopt at the end of the input, or when a
    // header cannot be read (the stream can no longer be followed).
    std::optional<std::string> read();

    // Writes one message whole, from any thread; false when the client is
    // gone.
    bool write(const std::string &body);

  private:
    bool fill();
    std::string buffer_;
    std::size_t start_ = 0;
    std::mutex writing_;
};

}  // namespace orvalt::cli::lsp
