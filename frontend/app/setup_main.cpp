// orvalt16-setup: puts the first settings file where ORVALT16 expects it.
// ORVALT16 never creates that file itself; an intact one is kept, and with
// --repair a damaged or missing one is replaced by a fresh one.
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "first_settings.h"
#include "shared/settings.h"

// Turns the outcome of writeFirstSettings into one message and an exit status. Status 0, reported
// on stdout, means an intact file is in place; 1 means there is none that can be vouched for, and
// 2 a wrong argument, both reported on stderr. The arguments are all checked before the disk is
// touched.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    bool repair = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repair") == 0) {
            repair = true;
        } else {
            std::fprintf(stderr, "usage: orvalt16-setup [--repair]\n");
            return 2;
        }
    }
    // Joined without a separator, as runLoadStep does, so the directory must end in a slash. The
    // path here serves only the messages; writeFirstSettings builds its own.
    const QString dir = orvalt::ui::WindowsDir();
    const QString path = dir + QLatin1String(orvalt::ui::kIniFileName);
    QString error;
    switch (orvalt::ui::writeFirstSettings(dir, repair, &error)) {
        case orvalt::ui::FirstSettings::kWritten:
            std::printf("orvalt16-setup: wrote %s\n", qPrintable(path));
            return 0;
        case orvalt::ui::FirstSettings::kAlreadyThere:
            std::printf("orvalt16-setup: %s is already there; left as it is\n", qPrintable(path));
            return 0;
        case orvalt::ui::FirstSettings::kRepaired:
            std::printf("orvalt16-setup: kept the damaged file as %s.bad and wrote a fresh %s\n",
                        qPrintable(path), qPrintable(path));
            return 0;
        // Needs its own text because `error` stays empty for this result. It can occur even with
        // --repair, when another damaged file appears before the fresh one is linked into place.
        case orvalt::ui::FirstSettings::kCorrupted:
            std::fprintf(stderr,
                         "orvalt16-setup: %s is corrupted (it fails its integrity check, or is "
                         "not a regular file); ORVALT16 will not start with it.\n"
                         "orvalt16-setup: to repair it, run: orvalt16-setup --repair (the "
                         "damaged file is kept as %s.bad)\n",
                         qPrintable(path), qPrintable(path));
            return 1;
        case orvalt::ui::FirstSettings::kUnreadable:
            std::fprintf(stderr, "orvalt16-setup: %s; left as it is\n", qPrintable(error));
            return 1;
        // For both, `error` already holds the whole reason, printed below the switch.
        case orvalt::ui::FirstSettings::kNotYours:
        case orvalt::ui::FirstSettings::kFailed:
            break;
    }
    std::fprintf(stderr, "orvalt16-setup: %s\n", qPrintable(error));
    return 1;
}
