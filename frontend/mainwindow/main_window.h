// frmMain: the input, output and error boxes, six buttons and the menu bar,
// and the commands behind them. The work itself lives in FormatRequest and
// the Formatter; this class wires controls to it.
#pragma once

#include <QMainWindow>
#include <memory>

#include "formatter.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QAction;
class QMenu;

namespace orvalt::ui {

struct AppContext;
enum class Icon;

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // Formats through liborvalt16, bound at the first Format.
    explicit MainWindow(AppContext &ctx, QWidget *parent = nullptr);
    // Formats through the given formatter, which must outlive the window.
    MainWindow(AppContext &ctx, Formatter &formatter, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The client area in twips, as designed.
    static constexpr int kClientWidthTwips = 9270;
    static constexpr int kClientHeightTwips = 6525;

    // The commands, as the buttons run them. FormatInput returns whether the
    // library was called (not for an empty or too long statement, nor when
    // the library cannot be bound).
    bool FormatInput();
    void Paste();
    void Copy();
    void PasteFormatCopy();

    // A box's whole text, its lines separated by CR LF.
    static QString boxText(const QPlainTextEdit *box, const QString &crLf);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    MainWindow(AppContext &ctx, std::unique_ptr<Formatter> owned, Formatter *formatter,
               QWidget *parent);
    void buildControls();
    void buildMenus();
    void connectCommands();
    void showMessage(const QString &text, const QString &title, Icon icon);

    AppContext &ctx_;
    std::unique_ptr<Formatter> ownedFormatter_;
    Formatter &formatter_;

    QPushButton *cmdFormat_ = nullptr;
    QPlainTextEdit *txtIn_ = nullptr;
    QPlainTextEdit *txtOut_ = nullptr;
    QPlainTextEdit *txtErr_ = nullptr;
    QLabel *label1_ = nullptr;
    QLabel *label2_ = nullptr;
    QLabel *label3_ = nullptr;
    QPushButton *cmdAll_ = nullptr;
    QPushButton *cmdCopy_ = nullptr;
    QPushButton *cmdPaste_ = nullptr;
    QPushButton *cmdHelp_ = nullptr;
    QPushButton *cmdExit_ = nullptr;
};

}  // namespace orvalt::ui
