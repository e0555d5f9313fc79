// The secondary windows behind the SecondaryWindows plug: each call builds
// its window afresh, shows it modally and returns when it closes.
#include "standard_windows.h"

#include "about_window.h"
#include "demo_window.h"
#include "features_window.h"
#include "help_window.h"
#include "intro_window.h"

namespace orvalt::ui {
namespace {

class StandardWindows final : public SecondaryWindows {
  public:
    explicit StandardWindows(AppContext &ctx) : ctx_(ctx) {}

    void showIntro(QWidget *parent) override {
        IntroWindow window(ctx_, parent);
        window.exec();
    }
    void showFeatures(QWidget *parent) override {
        FeaturesWindow window(ctx_, parent);
        window.exec();
    }
    void showHelp(QWidget *parent, int topic) override {
        HelpWindow window(ctx_, parent);
        window.setTopic(topic);
        window.exec();
    }
    void showDemo(QWidget *parent) override {
        DemoWindow window(ctx_, parent);
        window.exec();
    }
    void showAbout(QWidget *parent) override {
        AboutWindow window(ctx_, parent);
        window.exec();
    }

  private:
    AppContext &ctx_;
};

}  // namespace

std::unique_ptr<SecondaryWindows> makeStandardWindows(AppContext &ctx) {
    return std::make_unique<StandardWindows>(ctx);
}

}  // namespace orvalt::ui
