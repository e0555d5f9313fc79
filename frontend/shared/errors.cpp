#include "errors.h"

#include <cerrno>
#include <cstdlib>

#include "app_context.h"
#include "file_io.h"
#include "services.h"

namespace orvalt::ui {

namespace {

struct DiskPrompt {
    int number;
    const char *text;
    Buttons buttons;
};

constexpr DiskPrompt kDiskPrompts[] = {
    {68, "Drive not present. Retry?", Buttons::kOkCancel},
    {71, "Drive not ready. Retry?", Buttons::kOkCancel},
    {57, "Internal disk error.", Buttons::kAbortRetryIgnore},
    {61, "Disk is full. Continue?", Buttons::kAbortRetryIgnore},
    {64, "Illegal filename. Continue?", Buttons::kOkCancel},
    {52, "Illegal filename. Continue?", Buttons::kOkCancel},
    {76, "Illegal pathname. Continue?", Buttons::kOkCancel},
    {54, "Illegal type of access", Buttons::kOkCancel},
    {55, "File is already open", Buttons::kOkCancel},
    {62, "Non standard EOF marker or attempt to read beyond it", Buttons::kOkCancel},
};

constexpr int kFileNotFound = 53;

DiskAnswer diskAnswerFor(Answer a) {
    switch (a) {
        case Answer::kOk:
        case Answer::kRetry:
        case Answer::kNo:
            return DiskAnswer::kRetry;
        case Answer::kIgnore:
        case Answer::kYes:
            return DiskAnswer::kSkip;
        case Answer::kCancel:
        case Answer::kAbort:
            return DiskAnswer::kGiveUp;
    }
    return DiskAnswer::kGiveUp;
}

}  // namespace

void ReportFatalError(AppContext &ctx, const QString &procedure) {
    ctx.messages.show(nullptr, "Unanticipated error in " + procedure + "! Exiting...",
                      "Error in " + procedure, Buttons::kOk, Icon::kStop);
    ctx.programEnd.endNow(ExitStatus::kFailure);
    std::abort();  // endNow does not return
}

DiskAnswer AskDiskError(AppContext &ctx, int number, const QString &path) {
    const QString title = QStringLiteral("Disk Error");
    if (number == kFileNotFound) {
        const QString &crlf = ctx.values.CrLf;
        const QString text =
            "File " + path + " not found." + crlf + crlf + "Orvalt" +
            " relies extensively on the ini file. It maintaines it automaticaly and can't work "
            "without it or if it is corrupted. Program does not allow manual editing of ini "
            "file." +
            crlf + crlf + "Please reinstall the program and do not edit ini file in the future." +
            crlf + crlf + "Exiting Now...";
        ctx.messages.show(nullptr, text, title, Buttons::kOk, Icon::kStop);
        ctx.programEnd.endNow(ExitStatus::kFailure);
    }
    for (const DiskPrompt &p : kDiskPrompts) {
        if (p.number != number) continue;
        return diskAnswerFor(ctx.messages.show(nullptr, QString::fromLatin1(p.text), title,
                                               p.buttons, Icon::kExclamation));
    }
    return DiskAnswer::kPassOn;
}

void reportUnhandledFailure(AppContext &ctx, const RunTimeFailure &failure) {
    const QString &crlf = ctx.values.CrLf;
    ctx.messages.show(nullptr,
                      "Run-time error '" + QString::number(failure.number()) + "':" + crlf + crlf +
                          QString::fromLocal8Bit(failure.what()),
                      QStringLiteral("ORVALT16"), Buttons::kOk, Icon::kStop);
    ctx.programEnd.endNow(ExitStatus::kFailure);
    std::abort();  // endNow does not return
}

int fileErrorNumber(int systemError) {
    switch (systemError) {
        case ENOENT:
            return 53;  // file not found
        case ENOTDIR:
            return 76;  // path not found
        case ENOSPC:
        case EDQUOT:
            return 61;  // disk full
        case ENAMETOOLONG:
        case EILSEQ:
            return 64;  // bad file name
        case ENXIO:
        case ENODEV:
            return 68;  // device unavailable
        case EBUSY:
        case ETXTBSY:
            return 55;  // file already open
        case EBADF:
        case kNotRegularFile:  // a FIFO, a device, a link: not a file to read
            return 54;         // bad file mode
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case EEXIST:
            return 75;  // path/file access error
        case EMFILE:
        case ENFILE:
            return 67;  // too many files
        default:
            return 57;  // device input/output error
    }
}

}  // namespace orvalt::ui
