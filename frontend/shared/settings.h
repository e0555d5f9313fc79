// The signed settings file "orvalt16.ini" and its routines.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace orvalt::ui {

struct AppContext;

// The settings file's name, and the temporary file a save writes beside it.
inline constexpr char kIniFileName[] = ORVALT16_SETTINGS_FILE;  // frontend/CMakeLists.txt
inline constexpr char kSaveTempName[] = "ini.tmp";

// The settings directory, with a trailing "/": $ORVALT_SETTINGS_DIR, else
// $XDG_CONFIG_HOME/orvalt/, else ~/.config/orvalt/.
QString WindowsDir();

QString ReadIni(AppContext &ctx, const QString &section, const QString &key,
                const QString &defaultValue, const QString &fileName, int verify);
// Returns whether the value was written. A signed write puts the value and
// the new integrity line into the file in one replacement.
bool WriteIni(AppContext &ctx, const QString &section, const QString &key, const QString &value,
              const QString &fileName, int sign);
// Returns only when the settings file is intact; otherwise ends the program.
void CheckSettingsFile(AppContext &ctx);
// Whether the file's integrity line does not match its content.
bool SettingsFileChanged(AppContext &ctx, const QString &path);
void StripIntegrityLine(AppContext &ctx, const QString &path);
void AppendIntegrityLine(AppContext &ctx, const QString &path);

// The checksum of a settings file's content: the 32-bit sum of the line
// values of every line that does not begin with "*".
std::int32_t settingsChecksum(const QByteArray &content);
// The content without its "*" lines, followed by a fresh integrity line.
QByteArray signedSettingsContent(const QByteArray &content);
// Whether content passes the integrity check (an empty one does).
bool signatureMatches(const QByteArray &content);

// What a save interrupted by a crash left beside the settings file at
// `settingsPath`: a complete, signed "ini.tmp" is the new content and is put
// in place; any other is removed.
enum class Recovery { kNothingLeft, kPutInPlace, kRemoved };
Recovery recoverInterruptedSave(const QString &settingsPath);

// When no file is at `settingsPath`, copies the regular file `defaultPath`
// there (creating the folder). Returns whether it did.
bool copyDefaultSettings(const QString &defaultPath, const QString &settingsPath);

}  // namespace orvalt::ui
