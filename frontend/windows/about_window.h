// frmAbout: the product's icon and title, the version text and three lines
// about the machine. The box has no fixed layout: every place and its own
// size come from the measured size of its texts in its font.
#pragma once

#include <QFontMetricsF>
#include <QLineF>
#include <QRectF>
#include <QStringList>

#include "shared/host_services.h"
#include "window_kit.h"

class QLabel;

namespace orvalt::ui {

struct AppContext;

// The three system lines: the mode, the free memory in whole kilobytes (the
// remainder dropped) and the co-processor.
QStringList aboutSystemLines(const SystemFacts &facts);

// Where everything goes, in pixels of the client area.
struct AboutLayout {
    QRectF icon, title, ok, version;
    QLineF separator;
    QRectF lines[3];
    QSizeF client;
};

// Lays the box out for texts measured with `metrics`: `icon` is the
// picture's size, `okHeight` the button's fixed height.
AboutLayout layoutAbout(const QFontMetricsF &metrics, QSizeF icon, qreal okHeight,
                        const QString &version, const QStringList &systemLines);

inline const QString kAboutTitle = QStringLiteral("Orvalt.") + QString(27, ' ');

class AboutWindow : public ModalWindow {
    Q_OBJECT
  public:
    // `iconFile` is "orvalt16.ico" in the program's directory (installed: in
    // its data folder); a missing or
    // unreadable file leaves the image empty and the box as it would be.
    AboutWindow(AppContext &ctx, QWidget *parent = nullptr, const QString &iconFile = {});

    const AboutLayout &layout() const { return layout_; }

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    AboutLayout layout_;
};

}  // namespace orvalt::ui
