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

// 0 when what is at `path` is a regular file that passes its check, else
// kNotRegularFile, an errno value of the read, or kFailsCheck.
constexpr int kFailsCheck = -2;
int checkOf(const QString &path) {
    QByteArray content;
    const int read = readRegularFile(path, content);
    if (read != 0) return read;
    return signatureMatches(content) ? 0 : kFailsCheck;
}

bool isIntact(const QString &path) {
    return checkOf(path) == 0;
}

}  // namespace

QByteArray firstSettingsContent() {
    return signedSettingsContent(
        "[Registration]\r\nVersion=1.0\r\n\r\n[Warning]\r\nDisplay=YES\r\n");
}

FirstSettings writeFirstSettings(const QString &dir, bool repair, QString *error) {
    const auto fail = [&](const QString &text) {
        if (error) *error = text;
        return FirstSettings::kFailed;
    };
    const QString base = dir.endsWith('/') ? dir : dir + '/';
    const QString path = base + QLatin1String(kIniFileName);
    struct stat st {};
    const bool present = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    const int check = present ? checkOf(path) : 0;
    if (present && check == 0) return FirstSettings::kAlreadyThere;
    // Not a regular file, or damaged: what --repair is for. Anything else
    // (no permission, an I/O error) says nothing of its content.
    if (present && check != kFailsCheck && check != kNotRegularFile && check != EISDIR) {
        if (error) *error = why("cannot read " + path, check);
        return FirstSettings::kUnreadable;
    }
    if (present && !repair) return FirstSettings::kCorrupted;
    if (present && st.st_uid != ::geteuid()) {
        if (error)
            *error = path + " belongs to another user (uid " + QString::number(st.st_uid) +
                     "), not to you; --repair leaves it as it is";
        return FirstSettings::kNotYours;
    }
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
        replaceFile(path, temp, firstSettingsContent(), 0644, Placement::kKeepExisting);
    if (!failure) return present ? FirstSettings::kRepaired : FirstSettings::kWritten;
    if (failure->step == ReplaceStep::kPutInPlace && failure->error == EEXIST)
        return isIntact(path) ? FirstSettings::kAlreadyThere : FirstSettings::kCorrupted;
    return fail(why(failure->step == ReplaceStep::kPutInPlace ? "cannot create " + path
                                                              : "cannot write " + temp,
                    failure->error));
}

}  // namespace orvalt::ui
