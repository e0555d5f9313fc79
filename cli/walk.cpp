/*
 * Turns the command's inputs into a flat list of files. expandFolders hands each folder to walk,
 * which recurses depth first and adds paths to one shared list. On the way down walk gathers the
 * rules that readRules parses, and ignored tests each folder or .sql file against them through
 * globMatches. Paths are matched relative to the walked folder, but listed with that folder in
 * front. The first folder that cannot be opened ends the whole expansion.
 */
#include "walk.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace orvalt::cli {
namespace fs = std::filesystem;

namespace {

struct Rule {
    std::string glob;
    std::string base;  // the folder of the ignore file, relative to the walked folder, "" or "a/b/"
    bool negated = false;
    bool foldersOnly = false;
    bool anchored = false;  // a "/" at its start or in its middle: matched from base
};

// A file that cannot be opened gives no rules. Rules keep the order of their lines, which ignored
// depends on.
std::vector<Rule> readRules(const fs::path &file, const std::string &base) {
    std::vector<Rule> rules;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Trailing spaces go unless escaped.
        while (!line.empty() && line.back() == ' ' &&
               !(line.size() > 1 && line[line.size() - 2] == '\\'))
            line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        Rule r;
        r.base = base;
        if (line[0] == '!') {
            r.negated = true;
            line.erase(0, 1);
        } else if (line[0] == '\\' && line.size() > 1 && (line[1] == '#' || line[1] == '!')) {
            line.erase(0, 1);
        }
        // This slash goes before the anchoring test, so "build/" matches at any depth while "a/b/"
        // is still anchored.
        if (!line.empty() && line.back() == '/') {
            r.foldersOnly = true;
            line.pop_back();
        }
        if (line.find('/') != std::string::npos) r.anchored = true;
        // Dropped only after the test above: "/x.sql" becomes the glob "x.sql" but stays anchored.
        if (!line.empty() && line[0] == '/') line.erase(0, 1);
        // Lines such as "/" or "!" have nothing left to match.
        if (line.empty()) continue;
        r.glob = line;
        rules.push_back(std::move(r));
    }
    return rules;
}

// Whether the rules, in order, leave `path` (relative to the walked folder)
// out: the last rule that matches decides.
bool ignored(const std::vector<Rule> &rules, const std::string &path, bool folder) {
    bool out = false;
    for (const Rule &r : rules) {
        if (r.foldersOnly && !folder) continue;
        if (path.compare(0, r.base.size(), r.base) != 0) continue;
        std::string_view rest = std::string_view(path).substr(r.base.size());
        bool match = false;
        if (r.anchored) {
            match = globMatches(r.glob, rest);
        } else {
            const std::size_t slash = rest.rfind('/');
            match = globMatches(r.glob,
                                slash == std::string_view::npos ? rest : rest.substr(slash + 1));
        }
        // No early exit: with "*.sql" then "!keep.sql", keep.sql is first left out, then taken
        // back.
        if (match) out = !r.negated;
    }
    return out;
}

// `relative` is "" or ends in "/", as Rule::base needs. `rules` is a copy, so what one folder adds
// never reaches its siblings.
bool walk(const fs::path &root, const fs::path &folder, const std::string &relative,
          std::vector<Rule> rules, std::vector<std::string> &files, std::string &error) {
    std::error_code ec;
    if (fs::is_regular_file(folder / kIgnoreFileName, ec)) {
        std::vector<Rule> more = readRules(folder / kIgnoreFileName, relative);
        rules.insert(rules.end(), more.begin(), more.end());
    }
    std::vector<fs::directory_entry> entries;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        error = "cannot read folder '" + folder.string() + "': " + ec.message();
        return false;
    }
    for (const fs::directory_entry &e : it) entries.push_back(e);
    // Directory iteration has no specified order; sorting makes the result repeatable.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return a.path().filename() < b.path().filename();
    });
    for (const fs::directory_entry &e : entries) {
        const std::string name = e.path().filename().string();
        const std::string path = relative + name;
        // Linked folders are not entered, so a link to a parent cannot make the walk endless. A
        // link to a regular .sql file is still taken.
        const bool isFolder = e.is_directory(ec) && !e.is_symlink(ec);
        if (isFolder) {
            // A folder left out is never opened, so no "!" rule can take back a file inside it.
            if (name == ".git" || ignored(rules, path, true)) continue;
            if (!walk(root, e.path(), path + "/", rules, files, error)) return false;
        } else if (e.path().extension() == ".sql" && e.is_regular_file(ec) &&
                   !ignored(rules, path, false)) {
            files.push_back(e.path().string());
        }
    }
    return true;
}

}  // namespace

bool globMatches(std::string_view glob, std::string_view path) {
    if (glob.empty()) return path.empty();
    if (glob.starts_with("**")) {
        std::string_view rest = glob.substr(2);
        // "**/" matches no folder or any number of them.
        if (rest.starts_with('/')) {
            std::string_view after = rest.substr(1);
            if (globMatches(after, path)) return true;
            for (std::size_t i = 0; i < path.size(); ++i)
                if (path[i] == '/' && globMatches(after, path.substr(i + 1))) return true;
            return false;
        }
        // The end itself is tried too, so a closing "**" can match nothing or everything left.
        for (std::size_t i = 0; i <= path.size(); ++i)
            if (globMatches(rest, path.substr(i))) return true;
        return false;
    }
    const char g = glob[0];
    if (g == '*') {
        for (std::size_t i = 0; i <= path.size(); ++i) {
            if (globMatches(glob.substr(1), path.substr(i))) return true;
            if (i < path.size() && path[i] == '/') break;
        }
        return false;
    }
    if (path.empty()) return false;
    if (g == '?') return path[0] != '/' && globMatches(glob.substr(1), path.substr(1));
    if (g == '[') {
        // The search skips the first character of the set, so "[]a]" holds "]" and "a". Without a
        // closing bracket, "[" is compared as itself below.
        const std::size_t close = glob.find(']', 2);
        if (close != std::string_view::npos) {
            std::string_view set = glob.substr(1, close - 1);
            const bool negate = !set.empty() && (set[0] == '!' || set[0] == '^');
            if (negate) set.remove_prefix(1);
            bool in = false;
            for (std::size_t i = 0; i < set.size(); ++i) {
                // A "-" with no character after it in the set, as in "[a-]", stands for itself.
                if (i + 2 < set.size() && set[i + 1] == '-') {
                    in = in || (path[0] >= set[i] && path[0] <= set[i + 2]);
                    i += 2;
                } else {
                    in = in || path[0] == set[i];
                }
            }
            return in != negate && path[0] != '/' &&
                   globMatches(glob.substr(close + 1), path.substr(1));
        }
    }
    if (g == '\\' && glob.size() > 1)
        return path[0] == glob[1] && globMatches(glob.substr(2), path.substr(1));
    return path[0] == g && globMatches(glob.substr(1), path.substr(1));
}

bool expandFolders(std::vector<std::string> &inputs, std::string &error) {
    std::vector<std::string> expanded;
    for (const std::string &in : inputs) {
        std::error_code ec;
        if (in != "-" && fs::is_directory(in, ec)) {
            if (!walk(in, in, "", {}, expanded, error)) return false;
        } else {
            expanded.push_back(in);
        }
    }
    // Assigned only once every folder succeeded; on failure the caller's list is unchanged.
    inputs = std::move(expanded);
    return true;
}

}  // namespace orvalt::cli
