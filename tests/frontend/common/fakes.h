// Stand-ins for a person at the screen: message boxes that answer from a
// script and remember what they showed, an in-memory clipboard, and a
// program end that throws instead of exiting.
#pragma once

#include <QString>
#include <QVector>
#include <deque>

#include "shared/app_context.h"
#include "shared/services.h"

namespace orvalt::ui::test {

struct ShownMessage {
    QString text;
    QString title;
    Buttons buttons;
    Icon icon;
};

class FakeMessageBoxes final : public MessageBoxes {
  public:
    Answer show(QWidget *, const QString &text, const QString &title, Buttons buttons,
                Icon icon) override {
        shown.push_back({text, title, buttons, icon});
        if (answers.empty()) return defaultAnswer(buttons);
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    static Answer defaultAnswer(Buttons b) {
        switch (b) {
            case Buttons::kOkCancel:
            case Buttons::kOk:
                return Answer::kOk;
            case Buttons::kAbortRetryIgnore:
                return Answer::kAbort;
            case Buttons::kYesNo:
            case Buttons::kYesNoCancel:
                return Answer::kYes;
            case Buttons::kRetryCancel:
                return Answer::kCancel;
        }
        return Answer::kOk;
    }
    QVector<ShownMessage> shown;
    std::deque<Answer> answers;  // answered in order; then the default
};

class FakeClipboard final : public Clipboard {
  public:
    QString text() const override { return content; }
    void clear() override {
        content.clear();
        ++clears;
    }
    void setText(const QString &t) override { content = t; }
    QString content;
    int clears = 0;
};

struct ProgramEnded {};

class ThrowingProgramEnd final : public ProgramEnd {
  public:
    [[noreturn]] void endNow(ExitStatus status) override {
        ++ends;
        lastStatus = status;
        throw ProgramEnded{};
    }
    int ends = 0;
    ExitStatus lastStatus = ExitStatus::kSuccess;
};

// One AppContext wired to the fakes above.
struct TestContext {
    FakeMessageBoxes messages;
    FakeClipboard clipboard;
    ThrowingProgramEnd end;
    AppContext ctx{messages, clipboard, end, nullptr, nullptr, {}};
};

}  // namespace orvalt::ui::test
