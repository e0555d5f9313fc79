/*
 * Checks how the screen font is chosen, remembered and applied to a window's controls, and where a
 * form is placed on the screen. A fake lookup, reached through the platform services of the test
 * context, decides which faces exist, so most font tests do not depend on the machine.
 * CheckScreenFont records its choice in the context's values on the first call and afterwards only
 * applies it; ApplyScreenFont takes the name and size from those same values. One test uses the
 * real lookup and therefore needs suitable faces installed.
 */
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QtTest>
#include <cmath>

#include "fakes.h"
#include "shared/design.h"
#include "shared/fonts.h"
#include "shared/host_services.h"

using namespace orvalt::ui;

namespace {

// A machine with just these faces; any other is substituted, by its
// metric twin where that is installed, as fontconfig does.
class FakeFonts final : public FontLookup {
  public:
    explicit FakeFonts(QStringList installed) : installed_(std::move(installed)) {}
    QString resolvedFamily(const QString &family) const override {
        // Does not return an empty name: a missing face gives its twin or "Substitute Sans", which
        // no table row lists as installed. Code under test can tell that a face is missing only by
        // comparing the answer with the name it asked for.
        ++lookups;
        if (installed_.contains(family)) return family;
        const QString twin = metricTwin(family);
        return installed_.contains(twin) ? twin : QStringLiteral("Substitute Sans");
    }
    // Lets a test prove that no lookup took place; mutable because resolvedFamily() is const.
    mutable int lookups = 0;

  private:
    QStringList installed_;
};

// Ties the fake lookup to a test context. The context points at `platform`, and `platform` at
// `fonts`, both members of this object, so pass it by reference: a copy would still point into the
// original.
struct FontContext {
    explicit FontContext(QStringList installed) : fonts(std::move(installed)) {
        platform.fonts = &fonts;
        t.ctx.platform = &platform;
    }
    test::TestContext t;
    FakeFonts fonts;
    PlatformServices platform;
};

// `face` is the name that was searched for, not the twin that stands in for it. With only
// Liberation Mono installed the text still says Courier New.
QString fallbackMessage(const QString &face) {
    return "The screens for this application were designed with MS Sans Serif font, size 8.25. "
           "It appears that your system does not have this font installed. The attempt was made "
           "to find another font size 8. The \"" +
           face +
           "\" font was selected.\r\n\r\nWe recommend that you install \"MS Sans Serif\" font, "
           "size 8 later. \r\n\r\nYou can continue to run this application, but please be "
           "advised that the text may not fit the area it occupies. \r\n\r\n";
}

// Expected only when MS Sans Serif, the three faces named in the text and their twins are all
// absent.
const QString kNoFontMessage =
    "The screens for this application were designed with MS Sans Serif font, size 8.25. It "
    "appears that your system does not have this font installed. The attempt was made to find "
    "another font size 8. Three additional fonts have been searched (Arial, Courier New, Times "
    "New Roman). Your system does not have those fonts installed.\r\n\r\nWe recommend that you "
    "install one of this fonts later. \r\n\r\nYou can continue to run this application, but "
    "please be advised that the text may not fit the area it occupies. \r\n\r\n";

}  // namespace

class TestFonts : public QObject {
    Q_OBJECT
  private slots:
    void choosesOncePerRun_data();
    void choosesOncePerRun();
    void rememberedChoiceIsOnlyApplied();
    void thisMachineHasAMatchingFace();
    void applySkipsControlsWithoutFont();
    void centerForm_data();
    void centerForm();
    void centerFormLeavesMinimisedAndNull();
};

void TestFonts::choosesOncePerRun_data() {
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("message");  // empty: none
    // The designed face wins over Arial, and then there is nothing to tell the user.
    QTest::newRow("MS Sans Serif present")
        << QStringList{"MS Sans Serif", "Arial"} << "MS Sans Serif" << QString();
    QTest::newRow("only Arial") << QStringList{"Arial"} << "Arial" << fallbackMessage("Arial");
    // Times New Roman comes first in the installed list, yet Courier New is chosen: the fixed
    // search order Arial, Courier New, Times New Roman decides, not the order of the list.
    QTest::newRow("Courier New and Times") << QStringList{"Times New Roman", "Courier New"}
                                           << "Courier New" << fallbackMessage("Courier New");
    // The name stored is the face really present, Liberation Sans, while the message names Arial,
    // the face it stands in for.
    QTest::newRow("Liberation faces, as on Debian")
        << QStringList{"Liberation Serif", "Liberation Mono", "Liberation Sans", "DejaVu Sans"}
        << "Liberation Sans" << fallbackMessage("Arial");
    QTest::newRow("only Liberation Mono")
        << QStringList{"Liberation Mono"} << "Liberation Mono" << fallbackMessage("Courier New");
    QTest::newRow("only Liberation Serif") << QStringList{"Liberation Serif"} << "Liberation Serif"
                                           << fallbackMessage("Times New Roman");
    // Even without a match a name is stored, the one the lookup substituted, so later windows
    // still have a face to use.
    QTest::newRow("none of the four")
        << QStringList{"Helvetica"} << "Substitute Sans" << kNoFontMessage;
}

void TestFonts::choosesOncePerRun() {
    QFETCH(QStringList, installed);
    QFETCH(QString, chosen);
    QFETCH(QString, message);
    FontContext f(installed);
    QWidget first, second;
    CheckScreenFont(f.t.ctx, &first);
    QCOMPARE(f.t.ctx.values.FontChecked, QString("Yes"));
    QCOMPARE(f.t.ctx.values.ChosenFontName, chosen);
    // The size is kept as text. Rounding lets both 8 and 8.25 pass, since the face found may come
    // in either.
    QCOMPARE(std::lround(f.t.ctx.values.ChosenFontSize.toDouble()), 8L);
    if (message.isEmpty()) {
        QVERIFY(f.t.messages.shown.isEmpty());
    } else {
        QCOMPARE(f.t.messages.shown.size(), 1);
        QCOMPARE(f.t.messages.shown[0].text, message);
        QCOMPARE(f.t.messages.shown[0].title, QString("Can't find the proper font."));
        QCOMPARE(f.t.messages.shown[0].buttons, Buttons::kOk);
        QCOMPARE(f.t.messages.shown[0].icon, Icon::kExclamation);
    }
    // A later window of the same run: the same face, no second message.
    const auto shownBefore = f.t.messages.shown.size();
    // `second` has had no font set so far, so the face checked below can only come from this call.
    CheckScreenFont(f.t.ctx, &second);
    QCOMPARE(f.t.messages.shown.size(), shownBefore);
    QCOMPARE(second.font().family(), chosen);
    QCOMPARE(std::lround(second.font().pointSizeF()), 8L);
}

void TestFonts::thisMachineHasAMatchingFace() {
    // The real font lookup on a machine set up by scripts/setup.sh, which
    // installs the Liberation faces: a face is found, so the no-font message
    // stays away, and windows get the face that stands in for Arial.
    test::TestContext t;
    QWidget w;
    CheckScreenFont(t.ctx, &w);
    ApplyScreenFont(t.ctx, &w);
    // The milder message, that another face was selected, is allowed here; only the one for no
    // face at all fails the test.
    for (const auto &m : t.messages.shown) QVERIFY2(m.text != kNoFontMessage, "no face found");
    QVERIFY2(QStringList({"MS Sans Serif", "Arial", "Liberation Sans"})
                 .contains(t.ctx.values.ChosenFontName),
             qPrintable(t.ctx.values.ChosenFontName));
    // QFontInfo reports the family really used for drawing, where font().family() would only
    // repeat the name requested.
    QCOMPARE(QFontInfo(w.font()).family(), t.ctx.values.ChosenFontName);
}

void TestFonts::rememberedChoiceIsOnlyApplied() {
    // MS Sans Serif is installed and would win a new search, so ending up with Arial and zero
    // lookups shows that the remembered values were used as they are.
    FontContext f({"MS Sans Serif"});
    f.t.ctx.values.FontChecked = "Yes";
    f.t.ctx.values.ChosenFontName = "Arial";
    f.t.ctx.values.ChosenFontSize = "8.25";
    QWidget w;
    CheckScreenFont(f.t.ctx, &w);
    QCOMPARE(f.fonts.lookups, 0);
    QCOMPARE(w.font().family(), QString("Arial"));
    QCOMPARE(w.font().pointSizeF(), 8.25);
    QVERIFY(f.t.messages.shown.isEmpty());
}

void TestFonts::applySkipsControlsWithoutFont() {
    FontContext f({"Arial"});
    f.t.ctx.values.ChosenFontName = "Arial";
    f.t.ctx.values.ChosenFontSize = "8.25";
    QWidget window;
    auto *button = new QPushButton("&Go", &window);
    auto *edit = new QLineEdit(&window);
    auto *label = new QLabel("text", &window);
    auto *line = new QFrame(&window);
    line->setFrameShape(QFrame::HLine);
    auto *image = new QLabel(&window);
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    image->setPixmap(pixmap);
    auto *marked = new QWidget(&window);
    marked->setProperty(kNoFontProperty, true);
    // Created after the controls to be skipped, so that a walk which stops at the first of them,
    // instead of passing over it, is noticed.
    auto *after = new QPushButton("after", &window);

    ApplyScreenFont(f.t.ctx, &window);
    for (QWidget *w : QList<QWidget *>{button, edit, label, after}) {
        QCOMPARE(w->font().family(), QString("Arial"));
        QCOMPARE(w->font().pointSizeF(), 8.25);
    }
    // Children inherit the window's font, so their family could read Arial without any call on
    // them. WA_SetFont tells whether a font was set on the widget itself.
    for (QWidget *w : QList<QWidget *>{line, image, marked})
        QVERIFY2(!w->testAttribute(Qt::WA_SetFont), qPrintable(w->metaObject()->className()));
}

void TestFonts::centerForm_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("small") << QSize(300, 200);
    QTest::newRow("odd sizes") << QSize(301, 199);
    QTest::newRow("larger than the screen") << QSize(5000, 4000);
}

void TestFonts::centerForm() {
    QFETCH(QSize, size);
    QWidget w;
    w.setFixedSize(size);
    CenterForm(&w);
    const QRect s = QGuiApplication::primaryScreen()->geometry();
    // Halves are cut to whole pixels: on a screen 800 wide, a form of 301 gives (800 - 301) / 2 =
    // 249. For a form of 5000 the result would be -2100, and the limit of 0 keeps its top left
    // corner on the screen.
    const QPoint expected(s.x() + std::max(0, (s.width() - size.width()) / 2),
                          s.y() + std::max(0, (s.height() - size.height()) / 2));
    QCOMPARE(w.pos(), expected);
}

void TestFonts::centerFormLeavesMinimisedAndNull() {
    // A null form must be ignored; the test passes this line simply by not crashing.
    CenterForm(nullptr);
    QWidget w;
    w.setFixedSize(100, 100);
    w.move(7, 9);
    // The state is set without showing the window, so the position from move() is what must
    // survive.
    w.setWindowState(Qt::WindowMinimized);
    CenterForm(&w);
    QCOMPARE(w.pos(), QPoint(7, 9));
}

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
