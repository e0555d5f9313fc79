// A main window wired to fakes, with lookups of its controls by name.
#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "fake_formatter.h"
#include "fakes.h"
#include "mainwindow/main_window.h"

namespace orvalt::ui::test {

class FakeWindows final : public SecondaryWindows {
  public:
    void showIntro(QWidget *) override { shown << "intro"; }
    void showFeatures(QWidget *) override { shown << "features"; }
    void showHelp(QWidget *, int topic) override { shown << QStringLiteral("help %1").arg(topic); }
    void showDemo(QWidget *) override { shown << "demo"; }
    void showAbout(QWidget *) override { shown << "about"; }
    QStringList shown;
};

struct Harness {
    // With no formatter given the window uses the harness's own fake. One passed in must be
    // declared before the harness, so that it outlives the window that calls it.
    explicit Harness(Formatter *formatter = nullptr)
        : window(tc.ctx, formatter ? *formatter : fake) {
        // Set after the window is built, so the window can find it only by reading the context
        // when a command runs.
        tc.ctx.windows = &windows;
    }

    template <typename T>
    T *find(const char *name) {
        // A missing name ends the test program in qFatal, so callers use the result without a null
        // check.
        T *w = window.findChild<T *>(QLatin1String(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    QPlainTextEdit *box(const char *name) { return find<QPlainTextEdit>(name); }
    QPushButton *button(const char *name) { return find<QPushButton>(name); }
    QAction *action(const char *name) { return find<QAction>(name); }
    QString text(const char *boxName) {
        return MainWindow::boxText(box(boxName), QStringLiteral("\r\n"));
    }

    // Members are built in this order: window comes last because its constructor is given the
    // others, and it is destroyed first.
    TestContext tc;
    FakeWindows windows;
    FakeFormatter fake;
    MainWindow window;
};

}  // namespace orvalt::ui::test
