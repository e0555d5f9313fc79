// The settings file a new installation starts with.
#pragma once

#include <QString>

namespace orvalt::ui {

enum class FirstSettings { Written, AlreadyThere, Failed };

// Writes a signed "orvalt16.ini" into `dir` (created when missing) unless a
// file of that name is there already, which is then left as it is. On
// failure `error` tells why.
FirstSettings WriteFirstSettings(const QString &dir, QString *error = nullptr);

}  // namespace orvalt::ui
