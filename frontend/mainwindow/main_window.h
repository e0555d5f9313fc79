// frmMain: the input, output and error boxes, six buttons and the menu bar,
// and the commands behind them. The work itself lives in FormatRequest, the
// Formatter, MainLayout and the statement files; this class wires controls
// to them.
#pragma once

#include <QMainWindow>
#include <QSize>
#include <memory>

#include "formatter.h"
#include "main_layout.h"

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

    // The client area in twips, as designed: the smallest it can be.
    static constexpr int kClientWidthTwips = MainLayout::kClientWidthTwips;
    static constexpr int kClientHeightTwips = MainLayout::kClientHeightTwips;

    // Gives the window the client size the settings keep, if any, and
    // centres it again. Only once the settings file has been checked.
    void restoreSize();
    // The client area's size now, in twips.
    QSize clientSizeTwips() const;

    // The commands, as the buttons run them. FormatInput returns whether the
    // library was called (not for an empty or too long statement, nor when
    // the library cannot be bound).
    bool FormatInput();
    void Paste();
    void Copy();
    void pasteFormatCopy();
    // The statement in the file replaces the input box; a file that would
    // not fit the library's buffer gets the too-long message and is not
    // loaded. Returns whether it was loaded.
    bool openFile(const QString &path);
    // Writes the formatted box's text to the file. Returns whether it did.
    bool saveFormattedAs(const QString &path);

    // A box's whole text, its lines separated by CR LF.
    static QString boxText(const QPlainTextEdit *box, const QString &crLf);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Keeps a changed size in the settings for the next start.
    void closeEvent(QCloseEvent *event) override;

  private:
    MainWindow(AppContext &ctx, std::unique_ptr<Formatter> owned, Formatter *formatter,
               QWidget *parent);
    void buildControls();
    void buildMenus();
    void connectCommands();
    void showMessage(const QString &text, const QString &title, Icon icon);
    void placeControls();
    bool handleFileDrop(QEvent *event);
    void chooseFileToOpen();
    void chooseFileToSave();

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

    // The client size the settings file holds (the design when none), in
    // twips: a close writes only a size that differs from it.
    QSize keptSizeTwips_{kClientWidthTwips, kClientHeightTwips};
    QString lastFolder_;  // where the file dialogs open
};

}  // namespace orvalt::ui
