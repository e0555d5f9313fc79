// orvalt16-setup: puts the first settings file where ORVALT16 expects it.
// ORVALT16 never creates that file itself; an existing one is kept.
#include <QCoreApplication>
#include <cstdio>

#include "first_settings.h"
#include "settings.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString dir = orvalt::ui::WindowsDir();
    const QString path = dir + QStringLiteral("orvalt16.ini");
    QString error;
    switch (orvalt::ui::WriteFirstSettings(dir, &error)) {
        case orvalt::ui::FirstSettings::Written:
            std::printf("orvalt16-setup: wrote %s\n", qPrintable(path));
            return 0;
        case orvalt::ui::FirstSettings::AlreadyThere:
            std::printf("orvalt16-setup: %s is already there; left as it is\n", qPrintable(path));
            return 0;
        case orvalt::ui::FirstSettings::Failed:
            break;
    }
    std::fprintf(stderr, "orvalt16-setup: %s\n", qPrintable(error));
    return 1;
}
