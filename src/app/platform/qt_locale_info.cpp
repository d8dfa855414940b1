/*
 * Reads the decimal separator from the system's locale on each call.
 */
#include "app/platform/qt_locale_info.h"

#include <QLocale>

namespace tl7r::app {

char QtLocaleInfo::decimalSeparator() const {
    const QString separator = QLocale::system().decimalPoint();
    // The empty check comes first, because front() needs a character.
    if (separator.isEmpty() || separator.front().unicode() > 0x7F) {
        return '.';
    }
    return static_cast<char>(separator.front().unicode());
}

} // namespace tl7r::app
