// A message's JSON text read into a tree of values. simdjson finds the
// structure and checks the text a block at a time, so that a document of
// megabytes sent whole costs little more than a copy of its text; the tree
// is nlohmann's, which every other part of the server reads.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace orvalt::cli::lsp {

class MessageReader {
  public:
    MessageReader();
    ~MessageReader();
    MessageReader(const MessageReader &) = delete;
    MessageReader &operator=(const MessageReader &) = delete;

    // The value `body` holds; nullopt when it is not one JSON value. The
    // body needs Transport::kPadding bytes of capacity beyond its end.
    std::optional<nlohmann::json> read(const std::string &body);

  private:
    struct Parser;
    std::unique_ptr<Parser> parser_;  // its buffers kept from message to message
};

}  // namespace orvalt::cli::lsp
