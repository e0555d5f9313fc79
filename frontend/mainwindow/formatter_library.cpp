#include "formatter_library.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "orvalt16.h"

namespace orvalt::ui {

namespace {
// The exports must keep the signatures the header declares.
static_assert(std::is_same_v<decltype(&ORVALT), std::int16_t (*)(char *, std::int16_t, char *,
                                                                 std::int16_t, std::int16_t)>);
static_assert(std::is_same_v<decltype(&ORVALTBEEPHOOK), void (*)(orvalt_beep_hook, void *)>);
}  // namespace

FormatterLibrary::FormatterLibrary() : FormatterLibrary(Options{}) {}

FormatterLibrary::FormatterLibrary(Options options) : options_(std::move(options)) {
    if (options_.programDir.isEmpty()) options_.programDir = QCoreApplication::applicationDirPath();
    if (!options_.beep) options_.beep = [] { QApplication::beep(); };
}

FormatterLibrary::~FormatterLibrary() {
    // The library stays loaded after we are gone; it must not call back
    // into an object that no longer exists.
    if (setHook_) setHook_(nullptr, nullptr);
}

QString FormatterLibrary::fileName() {
#if defined(_WIN32)
    return QStringLiteral("orvalt16.dll");
#elif defined(__APPLE__)
    return QStringLiteral("liborvalt16.dylib");
#else
    return QStringLiteral("liborvalt16.so");
#endif
}

std::optional<FormatterProblem> FormatterLibrary::load() {
    const QString beside = QDir(options_.programDir).filePath(fileName());
    if (QFileInfo::exists(beside)) {
        library_.setFileName(QFileInfo(beside).absoluteFilePath());
        if (!library_.load()) return FormatterProblem{library_.fileName(), library_.errorString()};
        return std::nullopt;
    }
    if (!options_.searchSystem)
        return FormatterProblem{beside, QStringLiteral("The file does not exist.")};
    // Installed: the library folder of the same installation, which the
    // loader need not know (a prefix such as ~/.local), then the loader's
    // search path. Both by the name with the major version, the one the
    // run-time package provides.
    const QString installed = QDir(options_.programDir)
                                  .filePath(QStringLiteral(ORVALT_LIB_FROM_BIN "/") + fileName() +
                                            QStringLiteral(".%1").arg(ORVALT16_VERSION_MAJOR));
    if (QFileInfo::exists(installed)) {
        library_.setFileName(QDir::cleanPath(QFileInfo(installed).absoluteFilePath()));
        if (!library_.load()) return FormatterProblem{library_.fileName(), library_.errorString()};
        return std::nullopt;
    }
    library_.setFileNameAndVersion(QStringLiteral("orvalt16"), ORVALT16_VERSION_MAJOR);
    if (!library_.load())
        return FormatterProblem{
            fileName(),
            QStringLiteral("It is neither beside the program (in %1) nor on the system's library "
                           "search path: %2")
                .arg(QDir::toNativeSeparators(options_.programDir), library_.errorString())};
    return std::nullopt;
}

std::optional<FormatterProblem> FormatterLibrary::bind() {
    if (bound_) return std::nullopt;
    if (auto problem = load()) return problem;
    entry_ = reinterpret_cast<Entry>(library_.resolve("ORVALT"));
    if (!entry_) {
        FormatterProblem problem{
            library_.fileName(),
            QStringLiteral("The file has no entry ORVALT: %1").arg(library_.errorString())};
        library_.unload();
        return problem;
    }
    // A library without the hook still formats; its beep is then its own.
    setHook_ = reinterpret_cast<HookSetter>(library_.resolve("ORVALTBEEPHOOK"));
    if (setHook_) setHook_(&FormatterLibrary::beepThunk, this);
    bound_ = true;
    return std::nullopt;
}

void FormatterLibrary::beepThunk(void *self) {
    static_cast<FormatterLibrary *>(self)->options_.beep();
}

std::int16_t FormatterLibrary::format(char *text, std::int16_t textCapacity, char *error,
                                      std::int16_t errorCapacity, std::int16_t reserved) {
    if (!bound_) return ORVALT_REFUSED;
    return entry_(text, textCapacity, error, errorCapacity, reserved);
}

}  // namespace orvalt::ui
