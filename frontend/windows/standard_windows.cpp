// Placeholder: windows that do nothing, until the real ones land.
#include "standard_windows.h"

namespace orvalt::ui {
namespace {
class NoWindows final : public SecondaryWindows {
public:
    void showIntro(QWidget *) override {}
    void showFeatures(QWidget *) override {}
    void showHelp(QWidget *, int) override {}
    void showDemo(QWidget *) override {}
    void showAbout(QWidget *) override {}
};
}  // namespace

std::unique_ptr<SecondaryWindows> makeStandardWindows(AppContext &) {
    return std::make_unique<NoWindows>();
}

}  // namespace orvalt::ui
