#include "answer.h"

#include <utility>

namespace orvalt::db {

namespace {

// The library's reports end their sentences with CR LF; a database shows
// LF. (The formatted text needs no such care: the engine writes LF itself.)
void toLf(std::string &s) {
    std::size_t out = 0;
    for (std::size_t in = 0; in < s.size(); ++in) {
        if (s[in] == '\r' && in + 1 < s.size() && s[in + 1] == '\n') continue;
        s[out++] = s[in];
    }
    s.resize(out);
}

}  // namespace

Answer answer(std::string_view statement, Options options) {
    options.lineEnd = LineEnd::kLf;
    // The classic layout refuses a statement one byte over the capacity just
    // as it refuses one a gigabyte over; it need not copy the rest. The
    // modern layout has no capacity: it reads every byte.
    const auto capacity = static_cast<std::uint64_t>(options.capacity < 0 ? 0 : options.capacity);
    if (options.layout == Layout::kClassic && statement.size() > capacity)
        statement = statement.substr(0, capacity + 1);

    Result r = format(statement, options);
    Answer a;
    a.code = r.code;
    if (r.code != Code::kRefused) a.text = std::move(r.text);
    a.statements = r.statements;
    a.unchanged = r.unchanged;
    for (std::string &report : r.reports) {
        while (report.ends_with("\r\n")) report.resize(report.size() - 2);
        toLf(report);
        a.reports.push_back(std::move(report));
    }
    return a;
}

}  // namespace orvalt::db
