/*
 * Runs the engine's preparing, scanning and nesting phases on one statement and stops before
 * layout, so a statement that formatting refuses for its first word is still analysed. The
 * constructor does this work once; the queries then read the kept call, several through the
 * engine's own functions. Row numbers are checked, while text positions go to the engine as given.
 */
#include "inspect.h"

#include <stdexcept>

#include "arena.h"
#include "engine.h"

namespace orvalt::inspect {

namespace {
// Rows asked for by number, checked as std::vector::at checks them.
const detail::Row &checkedRow(const detail::Call &c, int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= c.rows.size())
        throw std::out_of_range("inspect: no such row");
    return c.rows[row];
}
}  // namespace

static_assert(kValues + 1 == detail::kKindCount);

// The caller keeps `kind` within 0 to 12. "select " comes back as "select"; "values" has no space
// to drop.
std::string_view kindName(int kind) {
    std::string_view text = detail::kKeywords[kind].text;
    return text.back() == ' ' ? text.substr(0, text.size() - 1) : text;
}

struct Analysis::Impl {
    // Declared before the call that is built on it, so it is destroyed after it.
    detail::Arena arena{nullptr, 0, 4096, std::pmr::new_delete_resource()};
    detail::Call call{&arena};
    std::string prepared;
    std::vector<RowInfo> rows;
};

Analysis::Analysis(std::string_view statement) : impl_(std::make_unique<Impl>()) {
    detail::Call &c = impl_->call;
    detail::prepare(c, statement.substr(0, statement.find('\0')));
    detail::scan(c);
    detail::analyseNesting(c);
    impl_->prepared.assign(c.verbatim, static_cast<std::size_t>(c.end));
    for (const detail::Row &r : c.rows)
        impl_->rows.push_back({r.pos, static_cast<int>(r.kind), r.depth, r.scopeEnd});
}

// Defined here because unique_ptr can delete Impl only where that type is complete.
Analysis::~Analysis() = default;

const std::string &Analysis::prepared() const {
    return impl_->prepared;
}
int Analysis::endOfText() const {
    return impl_->call.end;
}
const std::vector<RowInfo> &Analysis::rows() const {
    return impl_->rows;
}
bool Analysis::insideLiteral(int position) const {
    return detail::insideRegion(impl_->call, position);
}
std::vector<std::pair<int, int>> Analysis::regions() const {
    std::vector<std::pair<int, int>> out;
    for (const detail::Region &r : impl_->call.regions) out.emplace_back(r.open, r.close);
    return out;
}
// Asks again from the row's position instead of returning the end stored in rows().
int Analysis::scopeEnd(int row) const {
    return detail::scopeEndAt(impl_->call, checkedRow(impl_->call, row).pos);
}
int Analysis::runStart(int row) const {
    return checkedRow(impl_->call, row).runStart;
}
int Analysis::nextRow(int position) const {
    return detail::nextRow(impl_->call, position);
}
int Analysis::governingClause(int position) const {
    return detail::governingClause(impl_->call, position);
}

}  // namespace orvalt::inspect
