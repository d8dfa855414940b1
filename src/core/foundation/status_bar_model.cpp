/*
 * Holds the starting layout of the status bar and changes a panel's text or warning by index. Both
 * setters store the new value before they notify, so a listener that reads the panel back sees it;
 * an equal value notifies nobody, and an index past the last panel throws std::out_of_range.
 */
#include "core/foundation/status_bar_model.h"

namespace tl7r {

// Position here is the index the panel constants use: the entry after the caption "Адрес БО" (3)
// is kUnitAddress (4), so an inserted entry would shift the later ones.
StatusBarModel::StatusBarModel()
    : panels_{{
          {300, "", true},
          {65, "Терминал", true, false, "Терминал"},
          {50, "", true, false, "COM15"},
          {60, "Адрес БО", true, false, "Адрес БО"},
          {50, "", true, false, "255"},
          {20, "RX", true, false, "RX"},
          {20, "", true},
          {20, "TX", true, false, "TX"},
          {20, "", false},
          {75, "Ошибка CRC", false, false, "Ошибка CRC"},
          {21, "", false},
          {140, "порт закрыт", true, false, "ответ 999 с назад"},
      }} {}

void StatusBarModel::setText(std::size_t index, const std::string& text) {
    auto& panel = panels_.at(index);
    if (panel.text != text) {
        panel.text = text;
        panelChanged.notify(index);
    }
}

} // namespace tl7r

namespace tl7r {

void StatusBarModel::setWarning(std::size_t index, bool warning) {
    auto& panel = panels_.at(index);
    if (panel.warning != warning) {
        panel.warning = warning;
        panelChanged.notify(index);
    }
}

} // namespace tl7r
