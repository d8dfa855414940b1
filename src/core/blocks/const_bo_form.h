#pragma once

#include "core/blocks/block_pattern.h"
#include "core/blocks/common_block.h"
#include "core/foundation/form_model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tl7r {

// "Константы блока обработки": the five unit-wide switches of the common settings block.
class TConstBOForm : public FormModel {
public:
    static constexpr std::size_t kOptionCount = common_block::kOptions.size();

    // requestUnitInfo: the unit information asked for on the way, when the window opens.
    TConstBOForm(const BlockServices& services, std::function<void()> requestUnitInfo);

    // Requests unit information without waiting for it (the menu item sends CMD81).

    // The check boxes, in the order of common_block::kOptions.
    bool checked(std::size_t option) const { return checked_.at(option); }
    void setChecked(std::size_t option, bool on);
    // A switch turned from what the unit or the settings file held when last read, loaded or
    // written; the view marks it.
    bool edited(std::size_t option) const { return checked_.at(option) != held_.at(option); }
    bool hasUnwrittenEdits() const override { return checked_ != held_; }
    bool CloseQuery() override;
    // What the boxes encode to: the flags byte.
    std::uint8_t flags() const;
    void setFlags(std::uint8_t flags);

    // Handlers
    void MMConnstBOClick();
    void btnWriteCommonSettingsClick();
    void btnReadCommonSettingsClick();
    void btnCheckSignaturesCommonSettingsClick();
    void btnCloseWindowClick() { Close(); }

    bool LoadCommonBlockFromSettings(std::uint8_t address);
    bool SaveCommonBlockToSettings(std::uint8_t address);
    int CommonBlockSignature() const { return pattern_.signature(); }

    BlockPattern& pattern() { return pattern_; }

private:
    std::array<bool, kOptionCount> checked_{};
    std::array<bool, kOptionCount> held_{};
    std::function<void()> requestUnitInfo_;
    BlockPattern pattern_;
};

} // namespace tl7r
