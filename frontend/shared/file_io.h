// Reading and replacing small files safely: only regular files are read
// (never a FIFO, a device or a symbolic link), and a file is replaced all at
// once through a temporary file beside it, so that a crash at any moment
// leaves either the old content or the new one.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace orvalt::ui {

// The error a read reports for something that is not a regular file; no
// errno value has this number.
inline constexpr int kNotRegularFile = -1;

// Reads the whole regular file at `path` into `out`. Returns 0, an errno
// value (EISDIR for a folder), or kNotRegularFile (a FIFO, a device, a
// socket, or a symbolic link at `path`).
int readRegularFile(const QString &path, QByteArray &out);

// The points of a replacement, in the order it passes them.
enum class ReplaceStep {
    kCreateTemp,  // before the temporary file is created
    kWriteTemp,   // created, nothing written yet
    kWriteRest,   // the first half written
    kSyncTemp,    // all written, not yet on disk
    kPutInPlace,  // on disk, not yet in place
    kSyncFolder,  // in place, the folder entry not yet on disk
    kDone,        // finished
};
const char *stepName(ReplaceStep step);

// Called at each point; a non-zero errno value fails the step as if the
// system had refused it. Tests inject failures and stops through it.
using StepHook = std::function<int(ReplaceStep)>;

// The hook of the running program: with $ORVALT_TEST_STOP_SAVE_AT set to a
// step's name, the process stops itself (SIGSTOP) there, so that a test can
// kill it at that very point. Without it, nothing.
StepHook stopHookFromEnvironment();

enum class Placement {
    kReplace,       // the new file takes the place of whatever is there
    kKeepExisting,  // only when nothing is there yet; EEXIST otherwise
};

struct ReplaceFailure {
    ReplaceStep step;
    int error;  // errno value
};

// Writes `bytes` to `temp` (created afresh, never through a link), makes
// them durable and renames (or links) them to `target`. A regular file
// replaced keeps its owner and gets `mode` whatever the umask. On failure the
// temporary file is removed and `target` is as it was.
std::optional<ReplaceFailure> replaceFile(const QString &target, const QString &temp,
                                          const QByteArray &bytes, mode_t mode, Placement placement,
                                          const StepHook &hook = {});

// The mode to give a new file that replaces `path`: the old one's, or 0644.
mode_t modeForReplacing(const QString &path);

}  // namespace orvalt::ui
