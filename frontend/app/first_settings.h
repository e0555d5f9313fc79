// The settings file a new installation starts with, and its repair.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvalt::ui {

enum class FirstSettings {
    kWritten,       // there was none; a fresh signed file is there now
    kAlreadyThere,  // an intact one is there and was left as it is
    kCorrupted,     // the one there fails its check (or is not a regular file)
    kRepaired,      // the damaged one was kept as ".bad"; a fresh one is there
    kUnreadable,    // the one there cannot be read (the error text says why); left as it is
    kNotYours,      // --repair: the damaged one belongs to another user; left as it is
    kFailed,        // see the error text
};

// The content of a fresh settings file, signed.
QByteArray firstSettingsContent();

// Writes a signed "orvalt16.ini" into `dir` (created when missing) unless a
// file of that name is there already. An intact one is left as it is; a
// damaged one too, unless `repair` is set: it is then renamed to
// "orvalt16.ini.bad" and a fresh one is written, only when the caller owns
// it. A file that cannot be read is neither intact nor damaged: it is left
// as it is. On failure, and for Unreadable and NotYours, `error` tells why.
FirstSettings writeFirstSettings(const QString &dir, bool repair = false, QString *error = nullptr);

}  // namespace orvalt::ui
