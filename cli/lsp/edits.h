// The smallest edits that turn a text into its formatted text: formatting
// changes nothing but whitespace, so each edit replaces the part of one
// whitespace run that differs, and the client's cursor and marks stay where
// they were everywhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "lsp/positions.h"

namespace orvalt::cli::lsp {

struct Edit {
    std::int64_t begin = 0;  // bytes [begin, end) of the old text
    std::int64_t end = 0;
    Position from;  // the same as the protocol counts them
    Position to;
    std::string_view text;  // within the new text
};

// Takes the edits one by one as they are found.
class EditSink {
  public:
    virtual void take(const Edit &edit) = 0;

  protected:
    ~EditSink() = default;
};

// Hands `sink` the edits in order, none overlapping, their texts within
// `after`, their positions in the old text counted in `encoding` in the
// same pass over the texts: a long document has hundreds of thousands of
// edits, and a scan of its own for each step would cost as much as finding
// them. False when the two texts differ in more than whitespace (then `at`
// is the old text's offset where they part), which no edit may hide: what
// the sink took by then is to be dropped. The old text is a document's,
// which came as JSON and so is valid UTF-8.
bool whitespaceEdits(std::string_view before, std::string_view after, Encoding encoding,
                     EditSink &sink, std::int64_t &at);

// Edits as the JSON text of the protocol's TextEdit, each after a comma,
// written as they come into one buffer: no value of a JSON tree for each,
// no allocation for each.
class EditsJson final : public EditSink {
  public:
    // `expected`: how long the text is likely to become; it grows past that.
    explicit EditsJson(std::size_t expected);

    void take(const Edit &edit) override;
    // ",{...},{...}", or nothing.
    std::string_view text() const { return {data_.get(), size_}; }

  private:
    char *room(std::size_t n);
    struct Free {
        void operator()(char *p) const { std::free(p); }
    };
    // Grown with realloc, which moves a block of megabytes by its pages
    // rather than copying its bytes.
    std::unique_ptr<char, Free> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The edits of whitespaceEdits as the protocol's TextEdit[]. A long text is
// cut into parts where both texts stand at the same word, and each part is
// passed over on a thread of its own: the edits of a document of megabytes
// come in a fraction of the time its layout took.
class TextEdits {
  public:
    // `keep`, when given, chooses the edits that are kept. False as
    // whitespaceEdits is, with no edits then.
    bool find(std::string_view before, std::string_view after, Encoding encoding,
              const std::function<bool(const Edit &)> &keep, std::int64_t &at);

    // The JSON array, in parts to be written one after another.
    std::vector<std::string_view> json() const;

  private:
    std::vector<EditsJson> parts_;
};

}  // namespace orvalt::cli::lsp
