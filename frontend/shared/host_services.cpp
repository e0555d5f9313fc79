// The real host services and the accessors that pick them or the
// ones a test put into the context.
#include "host_services.h"

#include <QCoreApplication>

#include "app_context.h"
#include "host_services_real.h"
#include "profile_file.h"

namespace orvalt::ui {

QString AppDir() {
    const QString dir = QCoreApplication::applicationDirPath();
    return dir.endsWith('/') ? dir : dir + '/';
}

SystemInfo &systemInfo(AppContext &ctx) {
    static HostSystemInfo real;
    return ctx.platform && ctx.platform->system ? *ctx.platform->system : real;
}

WindowList &windowList(AppContext &ctx) {
    static DisplayWindowList real;
    return ctx.platform && ctx.platform->windows ? *ctx.platform->windows : real;
}

FontLookup &fontLookup(AppContext &ctx) {
    static InstalledFonts real;
    return ctx.platform && ctx.platform->fonts ? *ctx.platform->fonts : real;
}

ProfileStore &profileStore(AppContext &ctx) {
    static FileProfileStore real;
    return ctx.platform && ctx.platform->profiles ? *ctx.platform->profiles : real;
}

}  // namespace orvalt::ui
