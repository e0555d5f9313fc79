#include "first_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "settings.h"

namespace orvalt::ui {

namespace {

QString why(const QString &what) {
    return what + ": " + QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

FirstSettings WriteFirstSettings(const QString &dir, QString *error) {
    const auto fail = [&](const QString &text) {
        if (error) *error = text;
        return FirstSettings::Failed;
    };
    const QString base = dir.endsWith('/') ? dir : dir + '/';
    const QByteArray path = QFile::encodeName(base + QStringLiteral("orvalt16.ini"));
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0) return FirstSettings::AlreadyThere;
    if (!QDir().mkpath(base)) return fail("cannot create " + base);

    const QByteArray content =
        SignedSettingsContent("[Registration]\r\nVersion=1.0\r\n\r\n[Warning]\r\nDisplay=YES\r\n");
    // Written whole under a name of its own, then linked into place: a file
    // that appeared meanwhile is not overwritten, and no half file is left.
    const QByteArray tmp =
        QFile::encodeName(base + QStringLiteral("orvalt16.ini.setup-%1").arg(::getpid()));
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fail(why("cannot create " + QFile::decodeName(tmp)));
    bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size() &&
              ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        const QString text = why("cannot write " + QFile::decodeName(tmp));
        ::unlink(tmp.constData());
        return fail(text);
    }
    const int linked = ::link(tmp.constData(), path.constData());
    const int linkError = errno;
    ::unlink(tmp.constData());
    if (linked != 0) {
        if (linkError == EEXIST) return FirstSettings::AlreadyThere;
        errno = linkError;
        return fail(why("cannot create " + QFile::decodeName(path)));
    }
    return FirstSettings::Written;
}

}  // namespace orvalt::ui
