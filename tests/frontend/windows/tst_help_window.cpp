#include <QtTest>

class TstHelpWindow : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TstHelpWindow)
#include "tst_help_window.moc"
