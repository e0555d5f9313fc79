// The settings file a new installation starts with, and its repair.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvalt::ui {

enum class FirstSettings {
    Written,       // there was none; a fresh signed file is there now
    AlreadyThere,  // an intact one is there and was left as it is
    Corrupted,     // the one there fails its check (or is not a regular file)
    Repaired,      // the damaged one was kept as ".bad"; a fresh one is there
    Failed,        // see the error text
};

// The content of a fresh settings file, signed.
QByteArray FirstSettingsContent();

// Writes a signed "orvalt16.ini" into `dir` (created when missing) unless a
// file of that name is there already. An intact one is left as it is; a
// damaged one too, unless `repair` is set: it is then renamed to
// "orvalt16.ini.bad" and a fresh one is written. On failure `error` tells why.
FirstSettings WriteFirstSettings(const QString &dir, bool repair = false, QString *error = nullptr);

}  // namespace orvalt::ui
