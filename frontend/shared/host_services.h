// The host services: small stand-ins for the services of the original
// 16-bit Windows host (profile files, the window list, font lookup, system
// flags and free memory). Each is an interface with one real implementation;
// AppContext::platform lets tests put their own in place.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace orvalt::ui {

struct AppContext;

// What GetWinFlags and GetFreeSpace told the about box.
struct SystemFacts {
    bool enhancedMode = false;    // the system runs with virtual memory
    std::uint64_t freeBytes = 0;  // available memory, in bytes
    bool coprocessor = false;     // the processor has a floating-point unit
};

class SystemInfo {
  public:
    virtual ~SystemInfo() = default;
    virtual SystemFacts read() const = 0;
};

// Captions of every top-level window that can be seen (all processes where
// the display shares a window list), the program's own included.
class WindowList {
  public:
    virtual ~WindowList() = default;
    virtual QStringList topLevelTitles() const = 0;
};

// Which face a window really gets when it asks for `family`: the family
// itself when it is installed, otherwise the one the system substitutes.
class FontLookup {
  public:
    virtual ~FontLookup() = default;
    virtual QString resolvedFamily(const QString &family) const = 0;
};

// Profile-file service: sections in square brackets, key=value lines.
class ProfileStore {
  public:
    virtual ~ProfileStore() = default;
    // Copies the value (or the default when absent) into at most size - 1
    // characters and returns how many were copied.
    virtual int getString(const QString &section, const QString &key, const QString &def,
                          QString &out, int size, const QString &path) = 0;
    // The last touch a writer gives the new content before it goes to the
    // file (the integrity line of a signed file), or none.
    using Finish = QByteArray (*)(const QByteArray &content);
    // Sets the value and replaces the file once with the new content, passed
    // through `finish` first. Returns whether the file was written; when it
    // was not, the file is as it was.
    virtual bool writeString(const QString &section, const QString &key, const QString &value,
                             const QString &path, Finish finish = nullptr) = 0;
};

struct PlatformServices {
    SystemInfo *system = nullptr;
    WindowList *windows = nullptr;
    FontLookup *fonts = nullptr;
    ProfileStore *profiles = nullptr;
};

// The program's own directory, with a trailing "/".
QString AppDir();

// The service in use: the one in ctx.platform, or the real one.
SystemInfo &systemInfo(AppContext &ctx);
WindowList &windowList(AppContext &ctx);
FontLookup &fontLookup(AppContext &ctx);
ProfileStore &profileStore(AppContext &ctx);

}  // namespace orvalt::ui
