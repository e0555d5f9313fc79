// frmMore: the intro window shown at start-up. The program's name, two
// taglines, the version and a drawing of a formatted statement; Go (or a
// click on the title) closes it. Its layout comes from a few proportions of
// its fixed size.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QVector>

#include "window_kit.h"

class QLabel;

namespace orvalt::ui {

struct AppContext;

// "Version " + the settings' value, or "1.0" when there is none: the text
// the about box shows.
QString introVersionText(const QString &value);
// The intro window's version line: the version text, a space, " (16-bit)".
QString introVersionLine(const QString &value);

// One piece of text of the sample drawing: where its top-left corner goes.
struct SampleRun {
    int line;  // 1 to 12
    QPointF topLeft;
    QString text;
    QColor color;
};

// The sample drawing for a picture of size `area` in `font`: one
// horizontal unit is 1/32 of the width, one vertical unit 1/32 of the
// height; the content columns start at the first whole unit after their
// key word, the sub-select at 19 units.
QVector<SampleRun> sampleRuns(QSizeF area, const QFont &font);
// The bottom of the drawing's last line.
qreal sampleBottom(QSizeF area, const QFont &font);

// pctPicture: paints the sample whenever it is repainted.
class SamplePicture : public QWidget {
    Q_OBJECT
  public:
    SamplePicture(AppContext &ctx, QWidget *parent);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    AppContext &ctx_;
};

class IntroWindow : public ModalWindow {
    Q_OBJECT
  public:
    explicit IntroWindow(AppContext &ctx, QWidget *parent = nullptr);

    // Go is the only way out.
    void reject() override {}

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

  private:
    void load();

    AppContext &ctx_;
    QPushButton *cmdGo_ = nullptr;
};

}  // namespace orvalt::ui
