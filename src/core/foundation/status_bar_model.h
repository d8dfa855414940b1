#pragma once

#include "core/util/signal.h"

#include <array>
#include <cstddef>
#include <string>

namespace tl7r {

struct StatusPanel {
    // As designed; the least a panel gets.
    int width = 0;
    std::string text;
    bool centered = false;
    // Shown in a colour that catches the eye.
    bool warning = false;
    // The widest text the panel usually carries, which it is sized to hold whole in the font
    // of the desktop; empty for a panel that keeps its designed width.
    std::string widest = {};
};

inline constexpr std::size_t kStatusPanelCount = 12;

namespace panel {
inline constexpr std::size_t kMessage = 0;
inline constexpr std::size_t kPortName = 2;
inline constexpr std::size_t kUnitAddress = 4;
inline constexpr std::size_t kRxLight = 6;
inline constexpr std::size_t kTxLight = 8;
inline constexpr std::size_t kCrcLight = 10;
// Whether the port is open and how long ago the unit last answered.
inline constexpr std::size_t kConnection = 11;
} // namespace panel

// The main window's status bar: twelve panels, the unit address among them.
class StatusBarModel {
public:
    StatusBarModel();

    const StatusPanel& panel(std::size_t index) const { return panels_.at(index); }
    const std::string& text(std::size_t index) const { return panels_.at(index).text; }
    void setText(std::size_t index, const std::string& text);
    void setWarning(std::size_t index, bool warning);

    Signal<std::size_t> panelChanged;

private:
    std::array<StatusPanel, kStatusPanelCount> panels_;
};

} // namespace tl7r
