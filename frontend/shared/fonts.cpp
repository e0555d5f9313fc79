/*
 * Settles on one screen font per run, puts it on windows and their controls, and centres windows.
 * CheckScreenFont tries faces on the window itself and stores the outcome in ctx.values, which its
 * later calls and ApplyScreenFont read. ApplyScreenFont does nothing while no font name is stored,
 * so the check has to come first. Centring uses none of this state.
 */
#include "fonts.h"

#include <QFontInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>
#include <cmath>

#include "app_context.h"
#include "design.h"
#include "host_services.h"
#include "services.h"

namespace orvalt::ui {

namespace {

const QString kPreferredFace = QStringLiteral("MS Sans Serif");
constexpr double kRequestedSize = 8;
constexpr int kTestSize = 8;

void setFace(QWidget *w, const QString &family, double pointSize) {
    QFont f = w->font();
    f.setFamily(family);
    if (pointSize > 0) f.setPointSizeF(pointSize);
    w->setFont(f);
}

// What the window reports for its font: the face the system really gave it
// and the size in points.
struct Reported {
    QString name;
    double size;
};

// The name comes from looking up `asked`, but the size is read from the widget, so setFace must
// have run on it before.
Reported reported(AppContext &ctx, QWidget *w, const QString &asked) {
    return {fontLookup(ctx).resolvedFamily(asked), QFontInfo(w->font()).pointSizeF()};
}

void remember(AppContext &ctx, const Reported &r) {
    ctx.values.FontChecked = QStringLiteral("Yes");
    ctx.values.ChosenFontName = r.name;
    ctx.values.ChosenFontSize = QString::number(r.size);
}

QString messageStart() {
    return QStringLiteral(
        "The screens for this application were designed with MS Sans Serif font, size 8.25. It "
        "appears that your system does not have this font installed. The attempt was made to find "
        "another font size 8. ");
}

QString messageEnd(const QString &crlf) {
    return "You can continue to run this application, but please be advised that the text may "
           "not fit the area it occupies. " +
           crlf + crlf;
}

void tellUser(AppContext &ctx, const QString &text) {
    ctx.messages.show(nullptr, text, QStringLiteral("Can't find the proper font."), Buttons::kOk,
                      Icon::kExclamation);
}

bool hasNoFont(const QWidget *w) {
    if (w->property(kNoFontProperty).toBool()) return true;
    // Qt's own parts of a control follow the control's font.
    if (w->objectName().startsWith(QLatin1String("qt_"))) return true;
    // Compares the exact class, so a QLabel, though derived from QFrame, goes on to the next test.
    if (w->metaObject() == &QFrame::staticMetaObject) {
        const auto shape = static_cast<const QFrame *>(w)->frameShape();
        if (shape == QFrame::HLine || shape == QFrame::VLine) return true;
    }
    if (const auto *label = qobject_cast<const QLabel *>(w))
        if (label->text().isEmpty() && !label->pixmap().isNull()) return true;
    return false;
}

}  // namespace

void CheckScreenFont(AppContext &ctx, QWidget *window) {
    if (!window) return;
    SharedValues &v = ctx.values;
    // Later windows get the stored font with no new search and no second message.
    if (v.FontChecked == QLatin1String("Yes")) {
        setFace(window, v.ChosenFontName, v.ChosenFontSize.toDouble());
        return;
    }
    const QString candidates[] = {kPreferredFace, QStringLiteral("Arial"),
                                  QStringLiteral("Courier New"), QStringLiteral("Times New Roman")};
    const QString &crlf = v.CrLf;
    for (const QString &face : candidates) {
        setFace(window, face, kRequestedSize);
        const Reported r = reported(ctx, window, face);
        // A metric twin lays the windows out as the face itself would.
        const bool sameFace = r.name == face || (!r.name.isEmpty() && r.name == metricTwin(face));
        // A size of 8.25 rounds to 8 and passes; 8.5 rounds to 9 and the face is skipped.
        if (!sameFace || std::lround(r.size) != kTestSize) continue;
        // Keeps the resolved name: where Liberation Sans stands in for Arial, later windows ask
        // for Liberation Sans, though the message says Arial.
        remember(ctx, r);
        if (face == kPreferredFace) return;
        tellUser(ctx, messageStart() + "The \"" + face + "\" font was selected." + crlf + crlf +
                          "We recommend that you install \"MS Sans Serif\" font, size 8 later. " +
                          crlf + crlf + messageEnd(crlf));
        return;
    }
    // The loop left its last candidate on the window, so the preferred face is set again, and
    // whatever the system gives for it is remembered.
    setFace(window, kPreferredFace, kRequestedSize);
    remember(ctx, reported(ctx, window, kPreferredFace));
    tellUser(ctx, messageStart() +
                      "Three additional fonts have been searched (Arial, Courier New, Times New "
                      "Roman). Your system does not have those fonts installed." +
                      crlf + crlf + "We recommend that you install one of this fonts later. " +
                      crlf + crlf + messageEnd(crlf));
}

void ApplyScreenFont(AppContext &ctx, QWidget *window) {
    if (!window || ctx.values.ChosenFontName.isEmpty()) return;
    const double size = ctx.values.ChosenFontSize.toDouble();
    // The search covers nested children but not the window itself, whose font CheckScreenFont
    // sets.
    for (QWidget *control : window->findChildren<QWidget *>()) {
        if (hasNoFont(control)) continue;
        setFace(control, ctx.values.ChosenFontName, size);
    }
}

void CenterForm(QWidget *window) {
    if (!window) return;
    if (window->isMinimized()) return;
    // Before it is first shown a window has its size only once laid out.
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    centreOnScreen(window);
}

void centreOnScreen(QWidget *window) {
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect s = screen->geometry();
    // The frame size counts title bar and borders. On an 800 wide screen a 600 wide frame starts
    // 100 from the left edge; a 1000 wide one would give -100, raised to 0.
    const QSize w = window->frameGeometry().size();
    // A window larger than the screen keeps its title bar on it.
    window->move(s.x() + std::max(0, (s.width() - w.width()) / 2),
                 s.y() + std::max(0, (s.height() - w.height()) / 2));
}

}  // namespace orvalt::ui
