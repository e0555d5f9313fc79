/*
 * Finds the project file that governs each input, reads it and lays its settings under those of
 * the command line. groupByProject() drives this: for each input it asks ProjectFiles for the
 * settings, then has withProject() merge them when a new group starts. Throughout, nullopt means a
 * bad file and stops the grouping, while settings with an empty path mean that no file was found,
 * which is no error.
 */
#include "project_file.h"

#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#if ORVALT_HAVE_TOML
#include <toml++/toml.h>
#endif

namespace orvalt::cli {
namespace fs = std::filesystem;

namespace {

// Only for the message about an unknown key; the chain of names in readProjectFile() decides what
// is accepted, so a new key goes in both.
constexpr char kKnownKeys[] = "layout, width, dialect, line-end";

}  // namespace

#if ORVALT_HAVE_TOML
std::optional<ProjectSettings> readProjectFile(const std::string &path, std::string &error) {
    toml::table table;
    try {
        table = toml::parse_file(path);
    } catch (const toml::parse_error &e) {
        error = path + ":" + std::to_string(e.source().begin.line) + ": " +
                std::string(e.description());
        return std::nullopt;
    }
    ProjectSettings s;
    s.path = path;
    for (auto &&[key, entry] : table) {
        const std::string name(key.str());
        // A name of its own: clang's lambdas take no structured binding.
        const toml::node &node = entry;
        // Sets the message with the line of the offending value and returns the nullopt that the
        // caller passes on.
        auto fail = [&](const std::string &what) {
            error = path + ":" + std::to_string(node.source().begin.line) + ": " + what;
            return std::nullopt;
        };
        // Empty for a value that is not a string, so a wrong type and an unknown name end in the
        // same message below.
        const std::optional<std::string_view> text = node.value<std::string_view>();
        if (name == "layout") {
            if (text) s.layout = orvalt::layoutNamed(*text);
            if (!s.layout) return fail("layout: needs a string, one of modern, classic");
        } else if (name == "width") {
            // value<std::int64_t>() alone would also convert a float such as 80.0 or a boolean,
            // hence the check of the type first.
            const std::optional<std::int64_t> w =
                node.is_integer() ? node.value<std::int64_t>() : std::nullopt;
            if (!w || *w < 1 || *w > std::numeric_limits<int>::max())
                return fail("width: needs a whole number from 1 on");
            s.width = static_cast<int>(*w);
        } else if (name == "dialect") {
            if (text) s.dialect = orvalt::dialectNamed(*text);
            if (!s.dialect)
                return fail("dialect: needs a string, one of " +
                            std::string(orvalt::kDialectNames));
        } else if (name == "line-end") {
            if (text && *text == "lf") s.lineEnd = orvalt::LineEnd::kLf;
            if (text && *text == "crlf") s.lineEnd = orvalt::LineEnd::kCrLf;
            if (!s.lineEnd) return fail("line-end: needs a string, one of lf, crlf");
        } else {
            return fail("unknown key '" + name + "'; known are " + kKnownKeys);
        }
    }
    return s;
}
#else
// Reached only once a project file was found, so a build without toml++ still runs where there is
// none.
std::optional<ProjectSettings> readProjectFile(const std::string &path, std::string &error) {
    error = path + ": this orvalt was built without toml++ and cannot read project files";
    return std::nullopt;
}
#endif

std::optional<ProjectSettings> ProjectFiles::forFile(const std::string &path, std::string &error) {
    std::error_code ec;
    fs::path start = path.empty() || path == "-" ? fs::current_path(ec) : fs::absolute(path, ec);
    // A path that cannot be made absolute counts as having no project file.
    if (ec) return ProjectSettings{};
    fs::path folder = path.empty() || path == "-" ? start : start.parent_path();
    // Every folder on the way up learns the answer too.
    std::vector<std::string> passed;
    std::string found;
    // Climbs until a folder with a known answer, a project file, or the root, which is its own
    // parent.
    for (fs::path f = folder;; f = f.parent_path()) {
        const std::string key = f.string();
        if (auto it = nearest_.find(key); it != nearest_.end()) {
            found = it->second;
            break;
        }
        passed.push_back(key);
        const fs::path candidate = f / kProjectFileName;
        // With `ec` given this does not throw: a folder that cannot be looked into counts as
        // holding no file, and the climb goes on.
        if (fs::is_regular_file(candidate, ec)) {
            found = candidate.string();
            break;
        }
        if (f == f.parent_path()) break;
    }
    // With /p/.orvalt.toml, a first input /p/a/b/x teaches /p/a/b, /p/a and /p; a later /p/a/c/y
    // looks into /p/a/c alone and finds the answer at /p/a. An empty answer is kept too, so
    // folders without a project file are not searched again.
    for (const std::string &p : passed) nearest_[p] = found;
    if (found.empty()) return ProjectSettings{};
    if (auto it = read_.find(found); it != read_.end()) {
        // A bad file is not parsed again, but each input it serves gets the same message.
        if (!it->second) error = errors_[found];
        return it->second;
    }
    std::string message;
    std::optional<ProjectSettings> settings = readProjectFile(found, message);
    read_[found] = settings;
    if (!settings) {
        errors_[found] = message;
        error = message;
    }
    return settings;
}

Options withProject(const Options &options, const ProjectSettings &project) {
    Options o = options;
    if (project.layout && !options.layoutGiven) {
        o.engine.layout = *project.layout;
        // The classic layout's own default, as --layout classic gives it:
        // a line a statement, unless the run takes whole inputs anyway.
        if (o.engine.layout == orvalt::Layout::kClassic && !options.wholeGiven &&
            !options.inPlace && !options.check && !options.diff)
            o.whole = false;
    }
    if (project.width && !options.widthGiven) o.engine.width = *project.width;
    if (project.dialect && !options.dialectGiven) o.engine.dialect = *project.dialect;
    if (project.lineEnd && !options.lineEndGiven) {
        o.engine.lineEnd = *project.lineEnd;
        // Marks the line ends as chosen, though they come from the project file and not the
        // command line.
        o.lineEndGiven = true;
    }
    return o;
}

// Only neighbours are joined, which keeps the input order: inputs under files A, A, B, A make
// three groups. Groups are told apart by the path of the project file, so two files with equal
// settings still make two. On failure `groups` keeps those made before the bad file.
bool groupByProject(const Options &options, std::vector<InputGroup> &groups, std::string &error) {
    ProjectFiles files;
    std::string previous = "\n";  // no path is that
    for (const std::string &in : options.inputs) {
        std::optional<ProjectSettings> project = files.forFile(in, error);
        if (!project) return false;
        if (groups.empty() || project->path != previous)
            groups.push_back({withProject(options, *project), {}});
        previous = project->path;
        groups.back().inputs.push_back(in);
    }
    return true;
}

}  // namespace orvalt::cli
