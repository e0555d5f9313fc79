// The members of one line of a JSON log: a flat object, as PostgreSQL's
// jsonlog writes one per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvalt::cli {

// A flat JSON object whose values are strings, numbers, true, false or
// null. It is read with simdjson where the build has it; a line simdjson
// refuses but a server may still write (bytes that are not UTF-8, from a
// database in another encoding; a lone surrogate escape) is read by the
// tool's own lenient reader, which is also the whole reader of a build
// without simdjson (the Windows one).
class JsonObject {
  public:
    // The text is copied where simdjson needs room after it.
    explicit JsonObject(std::string_view text) : s_(text) {}
    // `readable` bytes after the text may be read (their values do not
    // matter): with kLinePadding of them, as eachLine gives, no copy is made.
    JsonObject(std::string_view text, std::size_t readable) : s_(text), readable_(readable) {}

    // Calls member(key, value) for each member, a string value decoded and
    // any other as written; nested objects and arrays, which the server does
    // not write, are not read. False when the text is not such an object.
    template <class F>
    bool each(F member) {
        return each(&member, [](void *f, std::string_view key, std::string_view value) {
            (*static_cast<F *>(f))(key, value);
        });
    }

  private:
    using Member = void (*)(void *f, std::string_view key, std::string_view value);
    bool each(void *f, Member member);
    bool library(void *f, Member member);
    bool lenient(void *f, Member member);

    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    void space();
    bool skipTo(char c);
    bool hex4(std::uint32_t &c);
    bool string(std::string &out);

    std::string_view s_;
    std::size_t readable_ = 0;
    std::size_t i_ = 0;
    std::string key_, value_;
};

}  // namespace orvalt::cli
