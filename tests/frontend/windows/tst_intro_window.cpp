#include <QtTest>

class TstIntroWindow : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TstIntroWindow)
#include "tst_intro_window.moc"
