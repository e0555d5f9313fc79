// Placeholder until the engine lands: refuses everything.
#include "orvalt/format.h"

namespace orvalt {
Result format(std::string_view statement, int, std::pmr::memory_resource *) {
    Result r;
    r.text.assign(statement.substr(0, statement.find('\0')));
    r.reports.emplace_back(report::kUnknownToken);
    return r;
}
}  // namespace orvalt
