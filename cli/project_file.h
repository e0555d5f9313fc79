// .orvalt.toml: a project's own layout, width, dialect and line ends, found
// by walking up from each file to the root, as .clang-format is. What the
// command line or the editor gives explicitly wins over it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "options.h"

#include "orvalt/format.h"

namespace orvalt::cli {

inline constexpr char kProjectFileName[] = ".orvalt.toml";

struct ProjectSettings {
    std::string path;  // the file they come from; empty when none was found
    std::optional<orvalt::Layout> layout;
    std::optional<int> width;
    std::optional<orvalt::Dialect> dialect;
    std::optional<orvalt::LineEnd> lineEnd;
};

// Reads one project file; nullopt with `error` set ("FILE:LINE: ...",
// naming the key) when it cannot be read or holds a bad key or value.
std::optional<ProjectSettings> readProjectFile(const std::string &path, std::string &error);

// The project files of a run, each read once however many files it serves.
class ProjectFiles {
  public:
    // The settings for the file at `path` ("-" or empty: standard input,
    // found from the working folder): those of the nearest .orvalt.toml in
    // its folder or one above, or none. nullopt with `error` when that
    // file is bad.
    std::optional<ProjectSettings> forFile(const std::string &path, std::string &error);

  private:
    // By folder: the nearest project file's path, "" for none.
    std::map<std::string, std::string> nearest_;
    std::map<std::string, std::optional<ProjectSettings>> read_;
    std::map<std::string, std::string> errors_;
};

// `options` with what `project` sets and the command line left to it.
Options withProject(const Options &options, const ProjectSettings &project);

// The run's inputs in order, in runs of neighbours that share their
// options once each one's project file is applied; false with `error`
// for a bad project file.
struct InputGroup {
    Options options;
    std::vector<std::string> inputs;
};
bool groupByProject(const Options &options, std::vector<InputGroup> &groups, std::string &error);

}  // namespace orvalt::cli
