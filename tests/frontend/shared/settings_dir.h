// A settings directory of the test's own, put in place through
// $ORVALT_SETTINGS_DIR for the life of the object.
#pragma once

#include <sys/stat.h>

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
    // Puts what is not a regular file where the settings file goes: a FIFO
    // ("fifo"), a link to the file `linkTarget` of this folder ("link"), or
    // a link to the device /dev/zero ("zero").
    void putNotRegular(const QString &kind, const QString &linkTarget = {}) const {
        if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(ini()).constData(), 0644), 0);
        if (kind == "link") QVERIFY(QFile::link(path() + linkTarget, ini()));
        if (kind == "zero") QVERIFY(QFile::link("/dev/zero", ini()));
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
