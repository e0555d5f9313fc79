// The hourglass for the life of a scope, where there is a pointer to set.
#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace orvalt::ui {

class WaitCursor {
  public:
    WaitCursor() : active_(qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (active_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() {
        if (active_) QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

  private:
    bool active_;
};

}  // namespace orvalt::ui
