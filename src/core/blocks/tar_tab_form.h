#pragma once

#include "core/blocks/block_pattern.h"
#include "core/blocks/number_text.h"
#include "core/blocks/table_transfer.h"
#include "core/foundation/form_model.h"
#include "core/foundation/string_grid.h"
#include "core/foundation/time_left.h"
#include "core/platform/file_dialogs.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tl7r {

// "Градуировочные таблицы": the level-to-volume table of one channel, edited in a grid,
// exchanged with the settings file, the unit (eleven pages) and a text file.
class TTarTabForm : public FormModel, private TablePanel {
public:
    static constexpr int kRows = 352;
    static constexpr const char* kFilter = "Градуировочная таблица в текстовом формате |*.txt";
    static constexpr const char* kVolMore65535Caption = "Объем резервуара превышает 50 000 литров";

    TTarTabForm(const BlockServices& services, TableTransfer& transfer);

    std::vector<std::string> channelItems() const;
    int channelIndex() const { return cbTarTabChannelSelector_; }

    // Column 0 the row numbers, columns 1 and 2 level and volume, row 0 the headings. An
    // edit of the user's comes through enterCellText.
    StringGrid TarTable;
    // A cell the user typed (column 1 level, 2 volume; row from 1): a whole number from 0 to
    // 65535. Any other text is refused with the column, the text and what it takes; the cell
    // keeps its text and false is returned.
    bool enterCellText(int column, int row, const std::string& text);
    // What a cell of column 1 or 2 takes, for the view to size the columns.
    static NumberRange columnRange(int column);
    // Checked: the volumes are tens of litres (scale code 100), else litres (1000).
    bool VolMore65535 = false;
    // The bottom of the dialog, as the table transfer leaves it.
    std::string ActionName;
    bool actionVisible = false;
    int TarTabProgress = 0;
    bool btnCloseVisible = true;
    // "N из 11, осталось около S с" under the bar while a transfer runs.
    std::string TarTabProgressText;
    // "Отмена" beside the bar: only a running transfer of this dialog can be stopped.
    bool btnCancelTransferEnabled = false;
    FileDialogRequest OpenTarTabDialog;
    FileDialogRequest SaveTarTabDialog;

    // Handlers
    void MMTarTabClick();
    void btnWriteTarTabClick();
    void btnReadTarTabClick();
    void btnSignTarTabClick();
    void bntSaveTarTabToTXTClick();
    void btnReatTarTabFromTXTClick();
    void VolMore65535Click(bool checked);
    void cbTarTabChannelSelectorChange(int index);
    void btnCloseClick() { Close(); }
    // Cells typed or loaded from a text file, or the volume unit turned, and not written yet.
    bool hasUnwrittenEdits() const override { return volumeEdited_ || TarTable.anyEdited(); }
    // The check box, marked like an edited cell.
    bool volumeEdited() const { return volumeEdited_; }
    bool CloseQuery() override;
    void btnCancelTransferClick();

    // Block methods; channel is 1..8.
    bool LoadTarTableFromSettings(std::uint8_t address, int channel);
    bool SaveTarTableToSettings(std::uint8_t address, int channel);
    // False, with a box, when the file cannot be read or holds no point; the grid is then
    // as it was. linesLeftOut tells of point lines beyond the grid.
    bool LoadTarTableFromTxt(const std::string& file, std::size_t* linesLeftOut = nullptr);
    bool SaveTarTableToTxt(const std::string& file);
    std::vector<std::uint8_t> EncodeTarTable() const;
    void DecodeTarTable(std::span<const std::uint8_t> table);
    // Points read from the unit, from row firstRow on; row 1's level is its unit.
    void DecodeTarTablePage(std::span<const table_pages::Entry> points, int firstRow);
    std::uint16_t CalcTarTableSignature();
    int TableSignature() const { return transfer().TableSignature; }

private:
    void transferStarted(const std::string& action) override;
    void transferAdvanced(int pages) override;
    void transferEnded() override;
    void transferWritten() override;
    void clearEdits();

    void run(const std::function<void()>& handler);
    std::uint8_t address() const;
    int channel() const { return cbTarTabChannelSelector_ + 1; }
    TableTransfer& transfer() const { return transfer_; }
    void setUnit(bool tensOfLitres, const char* heading);
    void HandleTableRead(std::uint8_t address, std::uint8_t table,
                         const std::vector<table_pages::Entry>& points);

    int cbTarTabChannelSelector_ = 0;
    BlockPattern pattern_;
    TableTransfer& transfer_;
    TimeLeft timeLeft_;
    bool volumeEdited_ = false;
};

} // namespace tl7r
