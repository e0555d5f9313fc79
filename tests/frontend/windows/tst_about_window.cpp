#include <QtTest>

class TstAboutWindow : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TstAboutWindow)
#include "tst_about_window.moc"
