// Placeholder implementations so that the other parts link while the shared
// module is written. Replace file by file; delete this file when done.
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QMessageBox>
#include <QDir>
#include <cstdlib>

#include "app_context.h"
#include "errors.h"
#include "fonts.h"
#include "platform.h"
#include "services.h"
#include "settings.h"

namespace orvalt::ui {

// Buttons and Icon are unnamed because they have no effect: the box is an information box with a
// single OK button, so a caller gets Answer::Ok even when it offered other choices.
Answer QtMessageBoxes::show(QWidget *parent, const QString &text, const QString &title, Buttons,
                            Icon) {
    QMessageBox::information(parent, title, text);
    return Answer::Ok;
}
QString QtClipboard::text() const { return QGuiApplication::clipboard()->text(); }
void QtClipboard::clear() { QGuiApplication::clipboard()->clear(); }
void QtClipboard::setText(const QString &text) { QGuiApplication::clipboard()->setText(text); }
// std::exit runs static destructors but does not unwind the stack, so objects local to the callers
// are not destroyed.
void ProcessEnd::endNow() { std::exit(0); }

QString WindowsDir() { return QDir::homePath() + "/.config/orvalt/"; }
// Handing back def makes every setting look absent, so callers run on their own defaults.
QString ReadIni(AppContext &, const QString &, const QString &, const QString &def,
                const QString &, int) {
    return def;
}
int WriteIni(AppContext &, const QString &, const QString &, const QString &, const QString &,
             int) {
    return 1;
}
void CheckSettingsFile(AppContext &) {}
int SettingsFileChanged(AppContext &, const QString &) { return 0; }
void StripIntegrityLine(AppContext &, const QString &) {}
void AppendIntegrityLine(AppContext &, const QString &) {}
void CheckScreenFont(AppContext &, QWidget *) {}
void ApplyScreenFont(AppContext &, QWidget *) {}
void CenterForm(QWidget *) {}
void ReportFatalError(AppContext &ctx, const QString &) { ctx.programEnd.endNow(); }
int AskDiskError(AppContext &, int, const QString &) { return 3; }

namespace {
struct NoSystem : SystemInfo {
    // 1u << 30 is 1073741824 bytes, which aboutSystemLines shows as 1048576 KB.
    SystemFacts read() const override { return {true, 1u << 30, true}; }
};
struct NoWindows : WindowList {
    QStringList topLevelTitles() const override { return {}; }
};
struct SameFonts : FontLookup {
    QString resolvedFamily(const QString &f) const override { return f; }
};
}  // namespace
// The context's own implementation wins when both platform and its system pointer are set. The
// fallback is a function-local static, so the returned reference stays valid after the call.
SystemInfo &systemInfo(AppContext &ctx) {
    static NoSystem s;
    return ctx.platform && ctx.platform->system ? *ctx.platform->system : s;
}
// The fallback reports no titles, so a search through them finds no match.
WindowList &windowList(AppContext &ctx) {
    static NoWindows w;
    return ctx.platform && ctx.platform->windows ? *ctx.platform->windows : w;
}
FontLookup &fontLookup(AppContext &ctx) {
    static SameFonts f;
    return ctx.platform && ctx.platform->fonts ? *ctx.platform->fonts : f;
}

}  // namespace orvalt::ui

#include <QCoreApplication>
// applicationDirPath() has no trailing slash; it is added here because callers append a file name
// directly.
QString orvalt::ui::AppDir() { return QCoreApplication::applicationDirPath() + "/"; }
