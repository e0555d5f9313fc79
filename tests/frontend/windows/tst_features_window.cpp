#include <QtTest>

class TstFeaturesWindow : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TstFeaturesWindow)
#include "tst_features_window.moc"
