// Folder arguments: each is walked for its *.sql files, in name order,
// leaving out what the .orvaltignore files on the way name (the rules of
// .gitignore: globs with *, ?, [...] and **, "/" anchoring, a trailing "/"
// for folders only, "!" taking a name back, the deepest file deciding).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvalt::cli {

inline constexpr char kIgnoreFileName[] = ".orvaltignore";

// `inputs` with every folder replaced by its *.sql files; false with
// `error` when a folder cannot be read.
bool expandFolders(std::vector<std::string> &inputs, std::string &error);

// Whether `glob` (no "/" anchoring, no "!") matches the whole of `path`,
// "/" only ever matched by "**".
bool globMatches(std::string_view glob, std::string_view path);

}  // namespace orvalt::cli
