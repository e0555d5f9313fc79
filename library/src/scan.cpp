// The marks scan over the gaps between the regions (marks.h), for the
// statements that the lexer's one pass did not scan.
#include <algorithm>
#include <iterator>

#include "engine.h"
#include "marks.h"

namespace orvalt::detail {

namespace {

// Scans [p, stop), which lies outside every region. The padding after the
// text is zeros, which are not marked.
void scanGap(Call &c, Pos p, Pos stop) {
    for (; p < stop; p += 16) record(c, p, marksOf(c.search + p), firstBytes(stop - p));
}

}  // namespace

void scan(Call &c) {
    if (c.scanned) return;
    const Pos end = c.end;
    reserveScanTables(c, static_cast<std::size_t>(end));
    if (end > 0 && !insideRegion(c, 0)) noteKeyword(c, 0);
    Pos p = 0;
    for (const Region &r : c.regions) {
        scanGap(c, p, r.open);
        p = r.close + 1;
    }
    scanGap(c, p, end);
}

bool insideRegion(const Call &c, Pos p) {
    auto it = std::upper_bound(c.regions.begin(), c.regions.end(), p,
                               [](Pos q, const Region &r) { return q < r.open; });
    return it != c.regions.begin() && std::prev(it)->close >= p;
}

}  // namespace orvalt::detail
