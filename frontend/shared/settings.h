// The signed settings file "orvalt16.ini" and its routines.
#pragma once

#include <QString>

namespace orvalt::ui {

struct AppContext;

// The settings directory, with a trailing "/": $ORVALT_SETTINGS_DIR, else
// $XDG_CONFIG_HOME/orvalt/, else ~/.config/orvalt/.
QString WindowsDir();

QString ReadIni(AppContext &ctx, const QString &section, const QString &key,
                const QString &defaultValue, const QString &fileName, int verify);
int WriteIni(AppContext &ctx, const QString &section, const QString &key, const QString &value,
             const QString &fileName, int sign);
// Returns only when the settings file is intact; otherwise ends the program.
void CheckSettingsFile(AppContext &ctx);
int SettingsFileChanged(AppContext &ctx, const QString &path);
void StripIntegrityLine(AppContext &ctx, const QString &path);
void AppendIntegrityLine(AppContext &ctx, const QString &path);

}  // namespace orvalt::ui
