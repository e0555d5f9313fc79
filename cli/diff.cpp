/*
 * Shows what formatting would change in each input as a unified diff on standard output, without
 * writing to the inputs. Each text is read whole, formatted in memory and compared line by line
 * with the result. The comparison yields one operation per output line, and those operations are
 * grouped into hunks with three lines of context. Lines are views into the two texts, so both
 * texts must outlive the comparison and the printing. The exit status tells whether there was a
 * difference or a failure.
 */
#include "diff.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <vector>

#include "exit_status.h"
#include "system.h"

namespace orvalt::cli {
namespace {

// The text's lines, each with its line end.
std::vector<std::string_view> linesOf(std::string_view text) {
    // The LF stays in the view, so a final "b" and "b\n" compare as different lines. "a\nb" gives
    // "a\n" and "b"; "a\n" gives one line, not an empty second one.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lines.push_back(text.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The values are the characters printed in front of each diff line.
enum class Op : char { kSame = ' ', kRemove = '-', kAdd = '+' };

// Myers' shortest edit script between the two line lists: the trace of
// each step's furthest reaches, walked back from the end.
std::vector<Op> editScript(const std::vector<std::string_view> &a,
                           const std::vector<std::string_view> &b) {
    const auto n = static_cast<std::ptrdiff_t>(a.size());
    const auto m = static_cast<std::ptrdiff_t>(b.size());
    const std::ptrdiff_t max = n + m;
    // v holds, for each diagonal k = x - y, the furthest x reached so far. k may be negative,
    // hence the shift by max + 1.
    std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * max + 2), 0);
    std::vector<std::vector<std::ptrdiff_t>> trace;
    auto at = [&](std::ptrdiff_t k) -> std::ptrdiff_t & {
        return v[static_cast<std::size_t>(k + max + 1)];
    };
    std::ptrdiff_t found = -1;
    for (std::ptrdiff_t d = 0; d <= max && found < 0; ++d) {
        // Saved before step d writes anything, so that the walk back sees the same neighbours and
        // repeats the same choice. Only the 2d + 1 diagonals the step can touch are kept.
        trace.emplace_back(v.begin() + (max + 1 - d), v.begin() + (max + 2 + d));
        for (std::ptrdiff_t k = -d; k <= d; k += 2) {
            // Comes from k + 1 by adding a line of b (x stays) or from k - 1 by removing a line of
            // a (x grows by one). A tie takes the removal.
            std::ptrdiff_t x =
                (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
            std::ptrdiff_t y = x - k;
            while (x < n && y < m &&
                   a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
                ++x;
                ++y;
            }
            at(k) = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    // Operations are collected from the end and reversed at last. For lines A, B against A, C the
    // search ends at d = 2; the walk collects add, remove, same, which reverses to same, remove,
    // add.
    std::vector<Op> ops;
    std::ptrdiff_t x = n;
    std::ptrdiff_t y = m;
    for (std::ptrdiff_t d = found; d > 0; --d) {
        // The reaches before step d, for k in [-d, d].
        const std::vector<std::ptrdiff_t> &prev = trace[static_cast<std::size_t>(d)];
        auto reach = [&](std::ptrdiff_t k) { return prev[static_cast<std::size_t>(k + d)]; };
        const std::ptrdiff_t k = x - y;
        const bool down = k == -d || (k != d && reach(k - 1) < reach(k + 1));
        const std::ptrdiff_t pk = down ? k + 1 : k - 1;
        const std::ptrdiff_t px = reach(pk);
        const std::ptrdiff_t py = px - pk;
        for (; x > px && y > py; --x, --y) ops.push_back(Op::kSame);
        ops.push_back(down ? Op::kAdd : Op::kRemove);
        x = px;
        y = py;
    }
    // Step 0 has no edit, so what remains is the common start of both lists.
    for (; x > 0 && y > 0; --x, --y) ops.push_back(Op::kSame);
    std::reverse(ops.begin(), ops.end());
    return ops;
}

// `start` counts the lines before the hunk: (4, 3) gives "5,3", (4, 1) gives "5" and (4, 0) gives
// "4,0".
std::string range(std::size_t start, std::size_t count) {
    // A hunk with no line of a side names the line before it.
    if (count == 0) return std::to_string(start) + ",0";
    if (count == 1) return std::to_string(start + 1);
    return std::to_string(start + 1) + "," + std::to_string(count);
}

// An empty file gives an empty string; nullopt means the file could not be opened, and `error` is
// set only then.
std::optional<std::string> readAll(const std::string &path, std::string &error) {
    std::ostringstream text;
    if (path == "-") {
        text << std::cin.rdbuf();
        return text.str();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read '" + path + "'";
        return std::nullopt;
    }
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string unifiedDiff(std::string_view before, std::string_view after, const std::string &from,
                        const std::string &to, bool colour) {
    // Also keeps two empty texts away from editScript, whose array needs at least one line on
    // either side.
    if (before == after) return {};
    const std::vector<std::string_view> a = linesOf(before);
    const std::vector<std::string_view> b = linesOf(after);
    const std::vector<Op> ops = editScript(a, b);
    const char *red = colour ? "\x1b[31m" : "";
    const char *green = colour ? "\x1b[32m" : "";
    const char *cyan = colour ? "\x1b[36m" : "";
    const char *bold = colour ? "\x1b[1m" : "";
    const char *reset = colour ? "\x1b[0m" : "";
    std::string out =
        std::string(bold) + "--- " + from + reset + "\n" + bold + "+++ " + to + reset + "\n";
    constexpr std::size_t kContext = 3;
    std::size_t i = 0;
    while (i < ops.size()) {
        if (ops[i] == Op::kSame) {
            ++i;
            continue;
        }
        // A hunk: from kContext lines before this change to kContext after
        // the last change that lies within 2 * kContext of the one before.
        std::size_t start = i >= kContext ? i - kContext : 0;
        std::size_t end = i;
        // With a change at 10 and only equal lines after it, the seventh one stops this at end =
        // 17, and the trimming below brings it to 14. Changes with six equal lines between them
        // share a hunk; seven split them, so hunks never overlap.
        for (std::size_t same = 0; end < ops.size(); ++end) {
            same = ops[end] == Op::kSame ? same + 1 : 0;
            if (same > 2 * kContext) break;
        }
        end = std::min(ops.size(), end);
        while (end > i && ops[end - 1] == Op::kSame && end - i > 0) {
            std::size_t trailing = 0;
            for (std::size_t k = end; k > 0 && ops[k - 1] == Op::kSame; --k) ++trailing;
            if (trailing <= kContext) break;
            --end;
        }
        // An equal line counts on both sides, a removed one only in a, an added one only in b. The
        // printing loop goes on from these indexes.
        std::size_t ai = 0;
        std::size_t bi = 0;
        for (std::size_t k = 0; k < start; ++k) {
            if (ops[k] != Op::kAdd) ++ai;
            if (ops[k] != Op::kRemove) ++bi;
        }
        std::size_t acount = 0;
        std::size_t bcount = 0;
        for (std::size_t k = start; k < end; ++k) {
            if (ops[k] != Op::kAdd) ++acount;
            if (ops[k] != Op::kRemove) ++bcount;
        }
        out += std::string(cyan) + "@@ -" + range(ai, acount) + " +" + range(bi, bcount) + " @@" +
               reset + "\n";
        for (std::size_t k = start; k < end; ++k) {
            std::string_view line = ops[k] == Op::kAdd ? b[bi++] : a[ai++];
            if (ops[k] == Op::kSame) ++bi;
            // `last` is true when the line has its LF. It is taken off so that the colour reset
            // comes before the line break.
            const bool last = !line.empty() && line.back() == '\n';
            if (last) line.remove_suffix(1);
            const char *c = ops[k] == Op::kRemove ? red : ops[k] == Op::kAdd ? green : "";
            out += std::string(c) + static_cast<char>(ops[k]) + std::string(line) +
                   (*c != '\0' ? reset : "") + "\n";
            if (!last) out += "\\ No newline at end of file\n";
        }
        i = end;
    }
    return out;
}

int runDiff(const Options &options) {
    const bool colour = system::isTerminal(system::kStdout);
    bool changes = false;
    for (const std::string &path : options.inputs) {
        std::string error;
        std::optional<std::string> text = readAll(path, error);
        if (!text) {
            system::writeStandardError("orvalt: " + error + "\n");
            return kExitTrouble;
        }
        orvalt::Options o = options.engine;
        // One choice serves both the engine's line ends and the final one added below, so they
        // agree.
        const bool crlf = outputCrlf(options, *text);
        o.lineEnd = crlf ? orvalt::LineEnd::kCrLf : orvalt::LineEnd::kLf;
        orvalt::Result r = orvalt::format(*text, o);
        if (r.code != orvalt::Code::kFormatted) continue;  // left as it is: nothing to show
        std::string after = std::move(r.text);
        if (!after.empty()) after += crlf ? "\r\n" : "\n";
        const std::string name = path == "-" ? "<stdin>" : path;
        const std::string diff = unifiedDiff(*text, after, name, name + " (formatted)", colour);
        if (diff.empty()) continue;
        changes = true;
        std::fwrite(diff.data(), 1, diff.size(), stdout);
    }
    // Output may still be buffered, so a write failure can first show here; it outranks the status
    // for changes.
    if (std::fflush(stdout) != 0) return kExitTrouble;
    return changes ? kExitIncomplete : kExitOk;
}

}  // namespace orvalt::cli
