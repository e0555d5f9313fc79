#include <QtTest>

class TstDemoWindow : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TstDemoWindow)
#include "tst_demo_window.moc"
