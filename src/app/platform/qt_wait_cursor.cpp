#include "app/platform/qt_wait_cursor.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>

namespace tl7r::app {

QtWaitCursor::~QtWaitCursor() {
    restore();
}

void QtWaitCursor::show() {
    if (!shown_) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        shown_ = true;
    }
    // Input stays queued: a click now must not start something in the middle of this handler.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtWaitCursor::restore() {
    // Qt keeps a stack of override cursors; popping one we did not push would
    // take away somebody else's.
    if (shown_) {
        QApplication::restoreOverrideCursor();
        shown_ = false;
    }
}

} // namespace tl7r::app
