#pragma once

#include "core/blocks/block_pattern.h"
#include "core/blocks/relay_codes.h"
#include "core/foundation/form_model.h"
#include "core/foundation/string_grid.h"
#include "core/util/signal.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tl7r {

// "Настройка РЕЛЕ": the purpose and active state of the eight relay outputs, each chosen
// from its list.
class TRelaySettingsForm : public FormModel {
public:
    static constexpr int kPurposeColumn = 2;
    static constexpr int kStateColumn = 3;
    static constexpr int kRelays = static_cast<int>(kRelayCount);

    explicit TRelaySettingsForm(const BlockServices& services);

    // 4 columns, 9 rows; row 0 and columns 0 and 1 fixed.
    const StringGrid& RelaySettingsGrid() const { return grid_; }
    Signal<>& gridChanged() { return grid_.changed; }
    // The entries a cell's drop-down offers; none for a cell that is not edited.
    std::vector<std::string> RelaySettingsGridGetEditorType(int column, int row) const;
    // An entry chosen in a cell's drop-down; anything but a list entry is refused.
    bool setCellText(int column, int row, const std::string& text);
    // Choices not in the unit yet; the view marks their cells.
    bool hasUnwrittenEdits() const override { return grid_.anyEdited(); }
    bool CloseQuery() override;
    // Told before a button's work: the view puts the focus on cell (0, 0) and closes an open
    // drop-down, so the buttons see what the user chose.
    Signal<> focusReset;

    // Handlers
    void MMRelaySettingsClick();
    void btnWriteRelaySettingsClick();
    void btnReadRelaySettingsClick();
    void btnReadSignaturesRelaySettingsClick();
    void btnCancelClick();
    // A click on the dialog beside the grid: an open drop-down closes.
    void FormClick() { focusReset.notify(); }

    // Block methods
    void DecodeRelaySettings(std::span<const std::uint8_t> codes);
    std::vector<std::uint8_t> EncodeRelaySettings() const;
    bool SaveRelaySettingsToSettings(std::uint8_t address);
    bool LoadRelaySettingsFromSettings(std::uint8_t address);
    std::uint16_t CalcRelaySettingsSignature() const;
    int RelaySignature() const { return pattern_.signature(); }

    BlockPattern& pattern() { return pattern_; }

private:
    void run(const std::function<void()>& handler);
    std::optional<std::vector<std::uint8_t>> regionFromAnswer(const Answer& answer) const;

    StringGrid grid_;
    BlockPattern pattern_;
};

} // namespace tl7r
