// The exit statuses of orvalt, as its usage text and man page give them:
// every command of the tool returns one of these.
#pragma once

namespace orvalt::cli {

// Everything was formatted (with --check: nothing would change).
inline constexpr int kExitOk = 0;
// A statement was refused or cut, or an input was too long to hold (with
// --check and --diff: something would change).
inline constexpr int kExitIncomplete = 1;
// A usage error, or a file that could not be read or written.
inline constexpr int kExitTrouble = 2;

}  // namespace orvalt::cli
