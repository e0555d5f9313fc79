#include "startup.h"

#include <QCoreApplication>
#include <QFont>
#include <QWidget>

#include "shared/app_context.h"
#include "shared/fonts.h"
#include "shared/host_services.h"
#include "shared/services.h"
#include "shared/settings.h"

namespace orvalt::ui {

namespace {
// Captions are compared up to this many characters.
constexpr qsizetype kMaxCaption = 2047;
}  // namespace

int CountWindowsTitled(AppContext &ctx, const QString &upperTitle) {
    int count = 0;
    for (const QString &caption : windowList(ctx).topLevelTitles()) {
        if (caption.isEmpty()) continue;
        if (caption.left(kMaxCaption).toUpper() == upperTitle) ++count;
    }
    return count;
}

void refuseSecondCopy(AppContext &ctx) {
    // Let windows that were just created or closed reach the list first.
    QCoreApplication::processEvents();
    const int copies = CountWindowsTitled(ctx, QString::fromLatin1(kMainTitle).toUpper());
    QCoreApplication::processEvents();
    const int otherEdition =
        CountWindowsTitled(ctx, QString::fromLatin1(kOtherEditionTitle).toUpper());
    QCoreApplication::processEvents();
    // One window with the program's title is its own, not yet shown.
    if (copies <= 1 && otherEdition == 0) return;

    const QString &crlf = ctx.values.CrLf;
    ctx.messages.show(nullptr,
                      "orvalt is a single instance application. " + crlf + crlf +
                          "Running several instances of orvalt simultaneously may damage the "
                          "orvalt.ini file " +
                          crlf + crlf + "Please, quit all instances of orvalt and try again later.",
                      QStringLiteral("orvalt is already running!"), Buttons::kOk, Icon::kStop);
    ctx.programEnd.endNow(ExitStatus::kFailure);
}

QString defaultSettingsPath() {
    // Beside the program's own installation, so that a relocated prefix
    // keeps working; a build tree has none.
    return AppDir() + QStringLiteral(ORVALT_DATA_FROM_BIN "/orvalt/") + QLatin1String(kIniFileName);
}

void runLoadStep(AppContext &ctx, QWidget &mainWindow, const QString &commandLine,
                 const QString &defaultSettings) {
    CenterForm(&mainWindow);
    ctx.values.FontChecked.clear();
    ctx.values.IniFileName = QLatin1String(kIniFileName);
    ctx.values.CrLf = QStringLiteral("\r\n");
    mainWindow.setWindowTitle(QString::fromLatin1(kMainTitle));

    // A user without a settings file of their own starts with the installed
    // default, in place before anything reads the file (the intro does).
    const QString settings = WindowsDir() + ctx.values.IniFileName;
    copyDefaultSettings(defaultSettings, settings);
    const bool interactive = commandLine.isEmpty();
    if (interactive) {
        if (ctx.windows) ctx.windows->showIntro(&mainWindow);
        refuseSecondCopy(ctx);
    }
    // After the single-instance test: a second copy must not take over what
    // a running copy's save left behind. Until then the old file, intact
    // whatever point the save reached, is what is read.
    recoverInterruptedSave(settings);
    CheckSettingsFile(ctx);
    if (!interactive) return;

    CheckScreenFont(ctx, &mainWindow);
    ApplyScreenFont(ctx, &mainWindow);
    if (auto *out = mainWindow.findChild<QWidget *>(QStringLiteral("txtOut"))) {
        QFont f = out->font();
        f.setFamily(QStringLiteral("Courier"));
        f.setPointSizeF(8.25);
        out->setFont(f);
    }
    const QString display = ReadIni(ctx, QStringLiteral("Warning"), QStringLiteral("Display"),
                                    QString(), ctx.values.IniFileName, 1);
    if (display.toUpper() == QLatin1String("YES") && ctx.windows)
        ctx.windows->showFeatures(&mainWindow);
}

void showMainWindow(QWidget &mainWindow) {
    mainWindow.show();
    if (auto *format = mainWindow.findChild<QWidget *>(QStringLiteral("cmdFormat")))
        format->setFocus();
}

QString commandLineText(const QStringList &arguments) {
    return arguments.mid(1).join(' ');
}

}  // namespace orvalt::ui
