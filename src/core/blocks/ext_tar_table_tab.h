#pragma once

#include "core/blocks/block_pattern.h"
#include "core/blocks/number_text.h"
#include "core/blocks/table_transfer.h"
#include "core/foundation/string_grid.h"
#include "core/foundation/time_left.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tl7r {

class TSensorConstForm;

// The "Градуировочная таблица" tab of the channel constants window: the extended table
// (humidity correction) of the selected channel, table number channel + 10 on the line. Its
// transfers show on the window's bottom panel.
class ExtendedTarTableTab : private TablePanel {
public:
    static constexpr int kRows = 352;
    static constexpr std::uint8_t kTableNumberBase = 10;

    ExtendedTarTableTab(TSensorConstForm& form, const BlockServices& services,
                        TableTransfer& transfer);

    // Column 0 the row numbers, columns 1 and 2 humidity and corrected humidity in percent.
    StringGrid ExtendedTarTable;
    // A cell the user typed (column 1 or 2, row from 1): a percentage in hundredths from 0 to
    // 655.35. Any other text is refused with the column, the text and what it takes; the
    // cell keeps its text and false is returned.
    bool enterCellText(int column, int row, const std::string& text);
    // What a cell of column 1 or 2 takes, for the view to size the columns.
    static NumberRange columnRange(int column);
    // Cells typed or loaded from a text file that the unit does not hold yet.
    bool hasUnwrittenEdits() const { return ExtendedTarTable.anyEdited(); }

    // "N из 11, осталось около S с" while a transfer of this tab runs.
    std::string progressText;
    // "Отмена" beside the progress: only a running transfer of this tab can be stopped.
    bool btnCancelTransferEnabled = false;

    // Handlers
    void btnReadExtendedTarTableFromFileClick();
    void btnSaveExtendedTarTableToFileClick();
    void btnWriteExtendedTarTableToBOClick();
    void btnReadExtendedTarTableFromBOClick();
    void btnCheckSignaturesExtebdedTarTableClick();
    void btnCancelTransferClick();

    // Table number 11..18.
    bool LoadExtTarTableFromSettings(std::uint8_t address, int table);
    bool SaveExtTarTableToSettings(std::uint8_t address, int table);
    bool LoadExtTarTableFromTxt(const std::string& file, std::size_t* linesLeftOut = nullptr);
    bool SaveExtTarTableToTxt(const std::string& file);
    std::vector<std::uint8_t> EncodeExtTarTable() const;
    void DecodeExtTarTablePage(std::span<const table_pages::Entry> points, int firstRow);
    std::uint16_t CalcExtTarTableSignature();

    // "ext_tar_tab_krt_1_channel_3.txt"
    std::string proposedFileName() const;

private:
    void transferStarted(const std::string& action) override;
    void transferAdvanced(int pages) override;
    void transferEnded() override;
    void transferWritten() override;

    void run(const std::function<void()>& handler);
    std::uint8_t address() const;
    int channel() const;
    std::uint8_t tableNumber() const;
    char separator() const;
    TableTransfer& transfer() const { return transfer_; }
    void HandleTableRead(std::uint8_t address, std::uint8_t table,
                         const std::vector<table_pages::Entry>& points);

    TSensorConstForm& form_;
    BlockPattern pattern_;
    TableTransfer& transfer_;
    TimeLeft timeLeft_;
};

} // namespace tl7r
