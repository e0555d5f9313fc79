// A formatter that stands in for liborvalt16: it keeps what it was given,
// counts its calls and answers as it is told.
#pragma once

#include <QByteArray>
#include <cstring>
#include <functional>

#include "mainwindow/formatter.h"

namespace orvalt::ui::test {

class FakeFormatter final : public Formatter {
  public:
    using Behaviour = std::function<std::int16_t(char *text, char *error)>;

    std::optional<FormatterProblem> bind() override {
        ++binds;
        return problem;
    }

    std::int16_t format(char *text, std::int16_t textCapacity, char *error,
                        std::int16_t errorCapacity, std::int16_t reserved) override {
        ++calls;
        sentText = QByteArray(text, textCapacity + 1);
        sentError = QByteArray(error, errorCapacity + 1);
        sentTextCapacity = textCapacity;
        sentErrorCapacity = errorCapacity;
        sentReserved = reserved;
        if (duringCall) duringCall();
        return behaviour ? behaviour(text, error) : breakAfterCommas(text, textCapacity, error);
    }

    // Like the library on "select a,b,c": trailing spaces trimmed, a line
    // break and seven spaces after every comma, an empty error buffer.
    static std::int16_t breakAfterCommas(char *text, std::int16_t capacity, char *error) {
        QByteArray in(text);
        while (in.endsWith(' ')) in.chop(1);
        in.replace(",", ",\r\n       ");
        if (in.size() > capacity) return -1;
        std::memcpy(text, in.constData(), in.size() + 1);
        error[0] = '\0';
        return 0;
    }

    // Like the library on a statement it refuses: the text untouched.
    static std::int16_t refuse(char *, char *error) {
        const char report[] =
            "The string starts with unknown token.\r\n"
            "Can process only SELECT,INSERT,UPDATE,DELETE,CREATE statements.\r\n";
        std::memcpy(error, report, sizeof report);
        return -2;
    }

    std::optional<FormatterProblem> problem;  // what bind() answers
    Behaviour behaviour;                      // empty: breakAfterCommas
    std::function<void()> duringCall;         // runs inside each call
    int binds = 0;
    int calls = 0;
    QByteArray sentText, sentError;  // both buffers as they came in, NUL included
    int sentTextCapacity = 0, sentErrorCapacity = 0, sentReserved = -1;
};

}  // namespace orvalt::ui::test
