// liborvalt16 bound by name at run time: the copy beside the program first,
// so that a build tree uses its own, then the one the program was installed
// with, then the system's library search path.
#pragma once

#include <QLibrary>
#include <QString>
#include <functional>

#include "formatter.h"

namespace orvalt::ui {

class FormatterLibrary final : public Formatter {
  public:
    struct Options {
        QString programDir;          // empty: the program's own directory
        bool searchSystem = true;    // fall back to the system search path
        std::function<void()> beep;  // empty: the desktop's beep
    };

    FormatterLibrary();
    explicit FormatterLibrary(Options options);
    ~FormatterLibrary() override;
    FormatterLibrary(const FormatterLibrary &) = delete;
    FormatterLibrary &operator=(const FormatterLibrary &) = delete;

    std::optional<FormatterProblem> bind() override;
    std::int16_t format(char *text, std::int16_t textCapacity, char *error,
                        std::int16_t errorCapacity, std::int16_t reserved) override;

    // The file the entry was bound in; empty until bind() succeeded.
    QString boundFile() const { return bound_ ? library_.fileName() : QString(); }

    static QString fileName();  // "liborvalt16.so" on this platform

  private:
    using Entry = std::int16_t (*)(char *, std::int16_t, char *, std::int16_t, std::int16_t);
    using BeepHook = void (*)(void *);
    using HookSetter = void (*)(BeepHook, void *);

    std::optional<FormatterProblem> load();
    static void beepThunk(void *self);

    Options options_;
    QLibrary library_;
    Entry entry_ = nullptr;
    HookSetter setHook_ = nullptr;
    bool bound_ = false;
};

}  // namespace orvalt::ui
