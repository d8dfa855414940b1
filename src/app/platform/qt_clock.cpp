/*
 * Supplies local wall-clock time, to the millisecond, from Qt.
 */
#include "app/platform/qt_clock.h"

#include <QDateTime>

namespace tl7r::app {

LocalDateTime QtClock::now() const {
    // Read once, so date and time cannot fall on different sides of midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    return LocalDateTime{date.year(),   date.month(),  date.day(), time.hour(),
                         time.minute(), time.second(), time.msec()};
}

} // namespace tl7r::app
