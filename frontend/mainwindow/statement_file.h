// A statement read from a file into the input box, and the formatted one
// written to a file. A file is read whole or not at all: one that would not
// fit the library's buffer is refused, never loaded in part.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "shared/file_io.h"

class QMimeData;

namespace orvalt::ui {

enum class FileProblem {
    kNone,
    kTooLong,     // the statement would not fit the library's buffer
    kNotText,     // a folder, a device, or bytes no text file holds (NUL)
    kReadFailed,  // see `error`
};

struct LoadedStatement {
    QString text;  // the box's text, lines separated by CR LF
    FileProblem problem = FileProblem::kNone;
    int error = 0;  // errno value for ReadFailed
};

// Decodes a text file's bytes: UTF-8 when they are valid UTF-8 (a leading
// byte-order mark dropped), Windows-1252 otherwise, as a statement goes to
// the library in one of the two.
QString decodeStatementBytes(const QByteArray &bytes);

// Reads the file at `path` (a link is followed to a regular file). Line
// ends of any kind become `crLf`.
LoadedStatement loadStatementFile(const QString &path, const QString &crLf);

// Whether a file dropped on the input box is one to load: a ".sql" file or
// one whose content or name says it is text.
bool isStatementFile(const QString &path);

// The file a drop onto the input box carries: exactly one local file that
// isStatementFile accepts; nothing for any other drop.
std::optional<QString> droppedStatementFile(const QMimeData *mime);

// The bytes a saved statement has: UTF-8, ending with one line end (none
// for an empty text).
QByteArray statementFileBytes(const QString &text, const QString &crLf);

// Writes `text` to `path` at once, through a temporary file beside it that
// is renamed over it; a link at `path` is followed to its file.
std::optional<ReplaceFailure> saveStatementFile(const QString &path, const QString &text,
                                                const QString &crLf, const StepHook &hook = {});

// What the user is told about a file that was not read or written, and the
// title of the box.
QString openProblemText(const QString &path, const LoadedStatement &loaded);
QString openProblemTitle();
QString saveProblemText(const QString &path, const ReplaceFailure &failure);
QString saveProblemTitle();

}  // namespace orvalt::ui
