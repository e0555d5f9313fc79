// What the window suites share: a settings file of their own, fakes for the
// platform's system facts and for the secondary-window plug, and a way to
// show a window and wait until it takes input.
#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QVector>
#include <QtTest>

#include "fakes.h"
#include "shared/app_context.h"
#include "shared/host_services.h"
#include "shared/services.h"
#include "shared/settings.h"

namespace orvalt::ui::test {

// A signed settings file in a directory of the test's own, found through
// $ORVALT_SETTINGS_DIR while the object lives.
class SettingsFile {
  public:
    SettingsFile() : old_(qgetenv("ORVALT_SETTINGS_DIR")) {
        qputenv("ORVALT_SETTINGS_DIR", dir_.path().toLocal8Bit());
    }
    ~SettingsFile() { qputenv("ORVALT_SETTINGS_DIR", old_); }
    QString path() const { return dir_.path() + "/orvalt16.ini"; }
    // Writes `text` (lines ended by CR LF) and signs it, as the installer does.
    void write(AppContext &ctx, const QByteArray &text) const {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        AppendIntegrityLine(ctx, path());
    }

  private:
    QTemporaryDir dir_;
    QByteArray old_;
};

class FakeSystemInfo final : public SystemInfo {
  public:
    SystemFacts read() const override { return facts; }
    SystemFacts facts;
};

// Records what the windows ask the plug for instead of showing anything.
class RecordingWindows final : public SecondaryWindows {
  public:
    struct Call {
        QString window;
        QWidget *parent;
        int topic;
    };
    void showIntro(QWidget *p) override { calls.push_back({"intro", p, 0}); }
    void showFeatures(QWidget *p) override { calls.push_back({"features", p, 0}); }
    void showHelp(QWidget *p, int topic) override { calls.push_back({"help", p, topic}); }
    void showDemo(QWidget *p) override { calls.push_back({"demo", p, 0}); }
    void showAbout(QWidget *p) override { calls.push_back({"about", p, 0}); }
    QVector<Call> calls;
};

// Shows `w` and waits until it is the active window, so that keys reach it.
inline bool showActive(QWidget *w) {
    w->show();
    QApplication::setActiveWindow(w);
    return QTest::qWaitForWindowActive(w);
}

}  // namespace orvalt::ui::test
