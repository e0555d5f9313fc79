// One pointer for the whole program for the life of a scope: the hourglass
// during a long operation, the normal pointer over a message box shown in
// the middle of one. Nothing happens where there is no pointer to set.
#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace orvalt::ui {

class OverrideCursor {
  public:
    explicit OverrideCursor(Qt::CursorShape shape = Qt::WaitCursor)
        : active_(qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (active_) QGuiApplication::setOverrideCursor(shape);
    }
    ~OverrideCursor() {
        if (active_) QGuiApplication::restoreOverrideCursor();
    }
    OverrideCursor(const OverrideCursor &) = delete;
    OverrideCursor &operator=(const OverrideCursor &) = delete;

  private:
    bool active_;
};

}  // namespace orvalt::ui
