// Small interfaces through which the program reaches message boxes, the
// clipboard and its own end, so that tests can stand in for a person.
#pragma once

#include <QString>

class QWidget;

namespace orvalt::ui {

enum class Icon { kNone, kStop, kExclamation, kInformation, kQuestion };
enum class Buttons { kOk, kOkCancel, kAbortRetryIgnore, kYesNo, kYesNoCancel, kRetryCancel };
enum class Answer { kOk, kCancel, kAbort, kRetry, kIgnore, kYes, kNo };

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // Shows a modal message box and returns the button the user chose.
    virtual Answer show(QWidget *parent, const QString &text, const QString &title, Buttons buttons,
                        Icon icon) = 0;
};

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // The clipboard's text, or an empty string when it holds none.
    virtual QString text() const = 0;
    // Empties the clipboard of every format.
    virtual void clear() = 0;
    virtual void setText(const QString &text) = 0;
};

// How the process tells whoever started it (a script, a launcher) why it
// ended: Failure for every refusal and fatal error.
enum class ExitStatus { kSuccess, kFailure };

// Ending the program at once: no further code of the program runs. The real
// one exits the process; the tests' one throws, so they can see it happen.
class ProgramEnd {
  public:
    virtual ~ProgramEnd() = default;
    [[noreturn]] virtual void endNow(ExitStatus status) = 0;
};

// The places where the secondary windows plug into the main window and the
// start-up. Every window is shown modally; each call returns when it closes.
class SecondaryWindows {
  public:
    virtual ~SecondaryWindows() = default;
    virtual void showIntro(QWidget *parent) = 0;            // frmMore
    virtual void showFeatures(QWidget *parent) = 0;         // frmInfo
    virtual void showHelp(QWidget *parent, int topic) = 0;  // frmH
    virtual void showDemo(QWidget *parent) = 0;             // frmDemo
    virtual void showAbout(QWidget *parent) = 0;            // frmAbout
};

// The real services: QMessageBox, QClipboard, and the process's end.
class QtMessageBoxes final : public MessageBoxes {
  public:
    Answer show(QWidget *parent, const QString &text, const QString &title, Buttons buttons,
                Icon icon) override;
};

class QtClipboard final : public Clipboard {
  public:
    QString text() const override;
    void clear() override;
    void setText(const QString &text) override;
};

class ProcessEnd final : public ProgramEnd {
  public:
    [[noreturn]] void endNow(ExitStatus status) override;
};

}  // namespace orvalt::ui
