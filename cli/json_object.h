// The members of one line of a JSON log: a flat object, as PostgreSQL's
// jsonlog writes one per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvalt::cli {

// A flat JSON object whose values are strings, numbers, true, false or
// null.
class JsonObject {
  public:
    explicit JsonObject(std::string_view text) : s_(text) {}

    // Calls member(key, value) for each member, a string value decoded and
    // any other as written. False when the text is not such an object.
    template <class F>
    bool each(F member) {
        if (!skip_to('{')) return false;
        space();
        if (peek() == '}') return true;
        for (;;) {
            space();
            if (!string(key_)) return false;
            if (!skip_to(':')) return false;
            space();
            if (peek() == '"') {
                if (!string(value_)) return false;
            } else {
                const std::size_t start = i_;
                while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ' ') ++i_;
                value_.assign(s_.substr(start, i_ - start));
            }
            member(std::string_view(key_), std::string_view(value_));
            space();
            if (peek() == '}') return true;
            if (peek() != ',') return false;
            ++i_;
        }
    }

  private:
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    void space();
    bool skip_to(char c);
    bool hex4(std::uint32_t &c);
    bool string(std::string &out);

    std::string_view s_;
    std::size_t i_ = 0;
    std::string key_, value_;
};

}  // namespace orvalt::cli
