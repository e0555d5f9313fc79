// The signed settings file "orvalt16.ini" and its routines.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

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
// StripIntegrityLine and AppendIntegrityLine as one replacement of the file,
// so that it is never left half-written or unsigned by the re-signing.
void ResignSettingsFile(AppContext &ctx, const QString &path);

// The checksum of a settings file's content: the 32-bit sum of the line
// values of every line that does not begin with "*".
std::int32_t SettingsChecksum(const QByteArray &content);
// The content without its "*" lines, followed by a fresh integrity line.
QByteArray SignedSettingsContent(const QByteArray &content);

}  // namespace orvalt::ui
