#pragma once

#include "core/blocks/block_pattern.h"
#include "core/blocks/channel_constants.h"
#include "core/blocks/ext_tar_table_tab.h"
#include "core/blocks/instrumental_error_tab.h"
#include "core/foundation/form_model.h"
#include "core/foundation/string_grid.h"
#include "core/platform/file_dialogs.h"
#include "core/util/signal.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tl7r {

// "Константы датчиков": the channel selector, three tabs and the bottom panel. The
// "Датчик" tab edits the channel constants block; the other two tabs show the extended
// table and the instrumental error table of the selected channel.
class TSensorConstForm : public FormModel {
public:
    using Grid = channel_constants::Grid;

    static constexpr std::array<const char*, 3> kTabCaptions{
        "Датчик", "Инструментальные погрешности", "Градуировочная таблица"};
    static constexpr std::array<const char*, channel_constants::kGridCount> kGridHeadings{
        "Параметры сети", "Эл. параметры датчиков", "Допуски/коррекция", "Сигнализация"};
    static constexpr std::array<const char*, channel_constants::kGridCount> kGridNames{
        "tblNetSettings", "tblElectricSettings", "tblExtendedConstTable", "tblSignalisationConst"};
    static constexpr int kCaptionColumnWidth = 433;
    static constexpr int kValueColumnWidth = 64;
    static constexpr int kTableTransferSteps = 11;

    TSensorConstForm(const BlockServices& services, TableTransfer& transfer);

    // Frame
    std::vector<std::string> channelItems() const;
    int channelIndex() const { return cbChannelSelector_; }
    // The tabs of other blocks load the channel's tables when the dialog opens or the
    // channel changes: the unit address and the channel index.
    Signal<std::uint8_t, int> channelShown;
    // The bottom panel, for the table transfers of the other tabs.
    std::string ActionName;
    bool actionVisible = false;
    int TarTabProgress = 0;
    FileDialogRequest OpenTarTabDialog;
    FileDialogRequest SaveTarTabDialog;
    // Opens the minimum auto-setting window.
    Signal<> minimumAutoSetRequested;

    // The four grids of the "Датчик" tab: column 0 the captions, column 1 the values.
    StringGrid& grid(Grid which) { return grids_.at(static_cast<std::size_t>(which)); }
    const StringGrid& grid(Grid which) const { return grids_.at(static_cast<std::size_t>(which)); }
    std::string valueText(std::size_t field) const;
    // Puts a text into a cell as it stands.
    void setValueText(std::size_t field, std::string text);
    // A value the user typed. One the field does not hold as typed (no number, a fraction
    // where a whole number goes, more decimals than the field keeps, out of its range) is
    // refused with a message naming the field, the text and what the field takes; the cell
    // keeps its text and false is returned. The view calls the matching EditCellDone after
    // an accepted edit.
    bool enterValueText(std::size_t field, const std::string& text);
    channel_constants::Texts texts() const;
    void setTexts(const channel_constants::Texts& texts);
    // A field the user changed since the block was last read, loaded or written whole; the
    // view marks it so the user sees what a write will change.
    bool edited(std::size_t field) const;
    // Of this tab or the two tables of the others.
    bool hasUnwrittenEdits() const override;
    static constexpr const char* kCloseWithEditsQuestion = tl7r::kCloseWithEditsQuestion;
    // Asks before unwritten edits are left behind; true when the window may close.
    bool CloseQuery() override;

    // Handlers
    void MMConstSensClick();
    void FormShow();
    void cbChannelSelectorChange(int index);
    void btnWriteConstClick();
    void btnReadConstClick();
    void btnCheckSignaturesClick();
    void btnSetMinWlagClick();
    void btnCloseClick() { Close(); }
    // The key filter of all four grids: true when the character passes.
    bool tblNetSettingsKeyPress(char key) const;
    // Ending the edit of Do fills in Kd.
    void tblExtendedConstTableEditCellDone(int column, int row);

    // Block methods; channel is 1..8.
    bool LoadChannelConstantsFromSettings(std::uint8_t address, int channel);
    bool SaveChannelConstantsToSettings(std::uint8_t address, int channel);
    channel_constants::Block EncodeChannelConstants() const;
    void DecodeChannelConstants(std::span<const std::uint8_t> block);
    std::uint16_t CalcChannelConstantsSignature() const;
    int ChannelConstantsSignature() const { return pattern_.signature(); }
    // Reads the constants of a channel index from the unit, as after the minimum
    // auto-setting.
    void ReadChannelConstants(int channelIndex);
    void HandleCMD53Error(const Answer& answer);

    BlockPattern& pattern() { return pattern_; }

    // The "Градуировочная таблица" and "Инструментальные погрешности" tabs.
    ExtendedTarTableTab& extendedTable() { return extendedTable_; }
    InstrumentalErrorTab& instrumentalErrors() { return instrumentalErrors_; }

private:
    void run(const std::function<void()>& handler);
    std::uint8_t address() const;
    char separator() const;
    std::string writeNote() const;
    void gridsChanged();
    void clearEdits();
    bool sensorEdited() const;
    // Turns the selector to a channel index the grids are about to show.
    void showChannel(int index);
    // Shows the file's blocks of a channel index; what was on the grids goes.
    void switchChannel(int index);

    std::array<StringGrid, channel_constants::kGridCount> grids_;
    int cbChannelSelector_ = 0;
    BlockPattern pattern_;
    // Last: they follow channelShown and the bottom panel, which must be there before them.
    ExtendedTarTableTab extendedTable_;
    InstrumentalErrorTab instrumentalErrors_;
};

} // namespace tl7r
