// A settings directory of the test's own, put in place through
// $ORVALT_SETTINGS_DIR for the life of the object.
#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace orvalt::ui::test {

class SettingsDir {
  public:
    SettingsDir() : old_(qgetenv("ORVALT_SETTINGS_DIR")) {
        qputenv("ORVALT_SETTINGS_DIR", dir_.path().toLocal8Bit());
    }
    ~SettingsDir() { qputenv("ORVALT_SETTINGS_DIR", old_); }
    QString path() const { return dir_.path() + "/"; }
    QString ini() const { return path() + "orvalt16.ini"; }
    void write(const QByteArray &bytes, const QString &name = "orvalt16.ini") const {
        QFile f(path() + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString &name = "orvalt16.ini") const {
        QFile f(path() + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

  private:
    QTemporaryDir dir_;
    QByteArray old_;
};

}  // namespace orvalt::ui::test
