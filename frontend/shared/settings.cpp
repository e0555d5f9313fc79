// ReadIni, WriteIni and the integrity check at their side.
#include "settings.h"

#include <QCoreApplication>
#include <QDir>

#include "app_context.h"
#include "errors.h"
#include "host_services.h"
#include "services.h"
#include "wait_cursor.h"

namespace orvalt::ui {

QString WindowsDir() {
    const auto withSlash = [](QString d) { return d.endsWith('/') ? d : d + '/'; };
    const QString own = qEnvironmentVariable("ORVALT_SETTINGS_DIR");
    if (!own.isEmpty()) return withSlash(own);
    // A relative XDG_CONFIG_HOME is invalid and is ignored.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return withSlash(xdg) + "orvalt/";
    return withSlash(QDir::homePath()) + ".config/orvalt/";
}

QString ReadIni(AppContext &ctx, const QString &section, const QString &key,
                const QString &defaultValue, const QString &fileName, int verify) {
    if (verify == 1) CheckSettingsFile(ctx);
    // The service keeps the last of the 255 places for the terminating zero.
    constexpr int kBufferSize = 255;
    QString buffer;
    const int n =
        profileStore(ctx).getString(section, key, defaultValue, buffer, kBufferSize, fileName);
    if (n == 0) return defaultValue;
    return buffer.left(n);
}

bool WriteIni(AppContext &ctx, const QString &section, const QString &key, const QString &value,
              const QString &fileName, int sign) {
    bool written = false;
    try {
        // Value and integrity line reach the file together, in one
        // replacement: signed in a second one, a crash or a failed write in
        // between would leave a stale line that locks the user out.
        const bool signs = fileName == ctx.values.IniFileName && sign == 1;
        OverrideCursor busy;
        written = profileStore(ctx).writeString(section, key, value, fileName,
                                                signs ? &signedSettingsContent : nullptr);
        if (!written)
            ctx.messages.show(nullptr, "Cannot write to " + fileName + "!!!",
                              QStringLiteral("Can't save settings!"), Buttons::kOk,
                              Icon::kExclamation);
    } catch (const RunTimeFailure &) {
        // A run-time failure ends the routine quietly; the caller gets 0.
        return false;
    }
    QCoreApplication::processEvents();
    return written;
}

void CheckSettingsFile(AppContext &ctx) {
    const QString path = WindowsDir() + ctx.values.IniFileName;
    if (!SettingsFileChanged(ctx, path)) return;
    const QString &crlf = ctx.values.CrLf;
    ctx.messages.show(nullptr,
                      "File " + ctx.values.IniFileName +
                          " is corrupted (this may happen as a result of manual editing). Please "
                          "reinstall your application." +
                          crlf + crlf + "The file is " + path +
                          "; to repair it, run: orvalt16-setup --repair",
                      QStringLiteral("Ini file is corrupted!"), Buttons::kOk, Icon::kStop);
    ctx.programEnd.endNow(ExitStatus::kFailure);
}

}  // namespace orvalt::ui
