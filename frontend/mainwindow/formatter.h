// The formatting entry as the main window sees it: the library bound at run
// time in the program, a stand-in in the tests.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace orvalt::ui {

// Why the entry cannot be used: the file concerned and what went wrong.
struct FormatterProblem {
    QString file;
    QString reason;
};

class Formatter {
  public:
    virtual ~Formatter() = default;
    // Makes the entry callable, if it is not yet; nothing when it is ready.
    virtual std::optional<FormatterProblem> bind() = 0;
    // The library's ORVALT: formats text in place, reports into error.
    virtual std::int16_t format(char *text, std::int16_t textCapacity, char *error,
                                std::int16_t errorCapacity, std::int16_t reserved) = 0;
};

}  // namespace orvalt::ui
