#include "first_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "shared/file_io.h"
#include "shared/settings.h"

namespace orvalt::ui {

namespace {

QString why(const QString &what, int error) {
    return what + ": " + QString::fromLocal8Bit(std::strerror(error));
}

// Whether what is at `path` is a regular file that passes its check.
bool isIntact(const QString &path) {
    QByteArray content;
    return ReadRegularFile(path, content) == 0 && SignatureMatches(content);
}

}  // namespace

QByteArray FirstSettingsContent() {
    return SignedSettingsContent(
        "[Registration]\r\nVersion=1.0\r\n\r\n[Warning]\r\nDisplay=YES\r\n");
}

FirstSettings WriteFirstSettings(const QString &dir, bool repair, QString *error) {
    const auto fail = [&](const QString &text) {
        if (error) *error = text;
        return FirstSettings::Failed;
    };
    const QString base = dir.endsWith('/') ? dir : dir + '/';
    const QString path = base + QLatin1String(kIniFileName);
    struct stat st {};
    const bool present = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    if (present && isIntact(path)) return FirstSettings::AlreadyThere;
    if (present && !repair) return FirstSettings::Corrupted;
    if (present) {
        const QString bad = path + QStringLiteral(".bad");
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(bad).constData()) != 0)
            return fail(why("cannot rename " + path + " to " + bad, errno));
    }
    if (!QDir().mkpath(base)) return fail("cannot create " + base);

    // Written whole under a name of its own, then linked into place: a file
    // that appeared meanwhile is not overwritten, and no half file is left.
    const QString temp =
        base + QLatin1String(kIniFileName) + QStringLiteral(".setup-%1").arg(::getpid());
    const auto failure =
        ReplaceFile(path, temp, FirstSettingsContent(), 0644, Placement::KeepExisting);
    if (!failure) return present ? FirstSettings::Repaired : FirstSettings::Written;
    if (failure->step == ReplaceStep::PutInPlace && failure->error == EEXIST)
        return isIntact(path) ? FirstSettings::AlreadyThere : FirstSettings::Corrupted;
    return fail(why(
        failure->step == ReplaceStep::PutInPlace ? "cannot create " + path : "cannot write " + temp,
        failure->error));
}

}  // namespace orvalt::ui
