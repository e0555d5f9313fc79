// Shows one secondary window on its own, for screenshots:
//   orvalt16_window_viewer intro|features|demo|help|about|message [TOPIC]
// With TOPIC (1 to 6) the help window opens with that topic's text shown;
// "message" is the message box of a statement over the length limit.
#include <QApplication>
#include <QTextStream>
#include <memory>

#include "mainwindow/format_request.h"
#include "shared/app_context.h"
#include "shared/fonts.h"
#include "shared/services.h"
#include "windows/about_window.h"
#include "windows/demo_window.h"
#include "windows/features_window.h"
#include "windows/help_topics.h"
#include "windows/help_window.h"
#include "windows/intro_window.h"
#include "windows/program_icon.h"
#include "windows/standard_windows.h"

using namespace orvalt::ui;

namespace {
// Answers every message box without showing it.
class SilentMessageBoxes final : public MessageBoxes {
  public:
    Answer show(QWidget *, const QString &, const QString &, Buttons, Icon) override {
        return Answer::kOk;
    }
};
}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    app.setWindowIcon(programIcon());
    const QStringList args = app.arguments();
    const QString name = args.value(1);
    QtMessageBoxes messages;
    QtClipboard clipboard;
    ProcessEnd end;
    AppContext ctx{messages, clipboard, end, nullptr, nullptr, {}};
    auto windows = makeStandardWindows(ctx);
    ctx.windows = windows.get();
    ctx.values.VersionText = introVersionText({});
    {
        // The font this machine would end up with, chosen without the
        // message that tells the user about a fallback.
        SilentMessageBoxes silent;
        AppContext quiet{silent, clipboard, end, nullptr, nullptr, {}};
        QWidget probe;
        CheckScreenFont(quiet, &probe);
        ctx.values.FontChecked = quiet.values.FontChecked;
        ctx.values.ChosenFontName = quiet.values.ChosenFontName;
        ctx.values.ChosenFontSize = quiet.values.ChosenFontSize;
    }

    std::unique_ptr<QDialog> window;
    if (name == "message") {
        messages.show(nullptr, tooLongMessage(ctx.values.CrLf), tooLongTitle(), Buttons::kOk,
                      Icon::kExclamation);
        return 0;
    }
    if (name == "intro") {
        window = std::make_unique<IntroWindow>(ctx);
    } else if (name == "features") {
        window = std::make_unique<FeaturesWindow>(ctx);
    } else if (name == "demo") {
        window = std::make_unique<DemoWindow>(ctx);
    } else if (name == "help") {
        auto help = std::make_unique<HelpWindow>(ctx);
        help->setTopic(1);
        const int topic = args.value(2).toInt();
        if (topic >= 1 && topic <= kHelpTopicCount) help->showTopic(topic - 1);
        window = std::move(help);
    } else if (name == "about") {
        window = std::make_unique<AboutWindow>(ctx);
    } else {
        QTextStream(stderr) << "usage: orvalt16_window_viewer intro|features|demo|help|about|"
                               "message [TOPIC]\n";
        return 2;
    }
    window->show();
    return app.exec();
}
