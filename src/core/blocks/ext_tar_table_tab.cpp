/*
 * Runs the extended table tab of the channel window: the grid, its exchange with the unit, and its
 * settings and text files. Button handlers run inside the guard and pass the work on: table
 * transfers go to the transfer object, which is given the tab itself, and settings blocks go to
 * pattern_, which reaches the grid through the constructor's callbacks. The channel is not kept
 * here but asked of form_ when needed, so work that finishes later carries its own table number.
 * Edit marks are cleared when the grid has been filled from the unit or the settings, or its table
 * has been written.
 */
#include "core/blocks/ext_tar_table_tab.h"

#include "core/blocks/ext_tar_table.h"
#include "core/blocks/number_text.h"
#include "core/blocks/sensor_const_form.h"
#include "core/blocks/table_text.h"
#include "core/platform/file_paths.h"
#include "core/settings/crc16.h"

#include <filesystem>
#include <stdexcept>

namespace tl7r {
namespace {

constexpr const char* kReceived = "Дополнительная градуировочная таблица принята из БО";
constexpr const char* kSaveQuestion = "Сохранить таблицу в файле настроек?";

BlockId extendedOf(int table) {
    // A table number is the channel number, counted from 1, plus kTableNumberBase; the block goes
    // by the channel number alone.
    return BlockId{BlockKind::Extended, table - ExtendedTarTableTab::kTableNumberBase};
}

std::string subject(const char* operation, int channel) {
    return std::string(operation) + " дополнительной градуировочной таблицы канала " +
           std::to_string(channel);
}

BlockTexts extendedTexts() {
    BlockTexts texts;
    texts.subject = "дополнительной градуировочной таблицы канала";
    return texts;
}

} // namespace

// The callbacks and the channelShown connection capture this, so the tab must stay at its address
// for as long as they can be called.
ExtendedTarTableTab::ExtendedTarTableTab(TSensorConstForm& form, const BlockServices& services,
                                         TableTransfer& transfer)
    : ExtendedTarTable(ext_table::MakeGrid()), form_(form),
      pattern_(services, extendedTexts(),
               BlockDialog{[this] { return extendedOf(tableNumber()); },
                           [this] { return EncodeExtTarTable(); },
                           [this](BlockId, std::span<const std::uint8_t> table) {
                               ext_table::Decode(table, ExtendedTarTable, separator());
                               ExtendedTarTable.clearEdited();
                               ExtendedTarTable.changed.notify();
                           },
                           {},
                           {},
                           {}}),
      transfer_(transfer) {
    form_.channelShown.connect([this](std::uint8_t unit, int index) {
        // The signal gives an index from 0, so channel 3 arrives as 2 and becomes kTableNumberBase
        // + 3.
        LoadExtTarTableFromSettings(unit, index + 1 + kTableNumberBase);
    });
}

void ExtendedTarTableTab::run(const std::function<void()>& handler) {
    pattern_.services().guard.run(handler);
}

std::uint8_t ExtendedTarTableTab::address() const {
    return pattern_.services().unitAddress.byte();
}

int ExtendedTarTableTab::channel() const {
    return form_.channelIndex() + 1;
}

std::uint8_t ExtendedTarTableTab::tableNumber() const {
    return static_cast<std::uint8_t>(channel() + kTableNumberBase);
}

char ExtendedTarTableTab::separator() const {
    return pattern_.services().decimalSeparator;
}

bool ExtendedTarTableTab::enterCellText(int column, int row, const std::string& text) {
    if (column < 1 || column > 2 || row < 1 || row >= ExtendedTarTable.rowCount()) {
        return false;
    }
    // The grid keeps the text ShownTyped hands back, not the one typed; an empty result means the
    // text was refused.
    auto shown = ShownTyped(text, ext_table::kTypedPercent, separator());
    if (!shown) {
        pattern_.services().prompts.inform(kMessageCaption,
                                           RefusalText(ExtendedTarTable.text(column, 0), text,
                                                       ext_table::kTypedPercent, separator()),
                                           PromptIcon::Error);
        // The cell's text has not changed, but a view may still show the refused one; the
        // notification lets it take the kept text again.
        ExtendedTarTable.changed.notify();
        return false;
    }
    ExtendedTarTable.editText(column, row, std::move(*shown));
    ExtendedTarTable.changed.notify();
    return true;
}

NumberRange ExtendedTarTableTab::columnRange(int) {
    return ext_table::kTypedPercent;
}

std::string ExtendedTarTableTab::proposedFileName() const {
    return "ext_tar_tab_krt_" + std::to_string(address()) + "_channel_" +
           std::to_string(channel()) + ".txt";
}

void ExtendedTarTableTab::btnWriteExtendedTarTableToBOClick() {
    run([this] {
        // Encoding comes first, so a cell that is no number throws before anything is sent.
        const std::vector<std::uint8_t> table = EncodeExtTarTable();
        transfer().Write(*this, address(), tableNumber(), table, subject("Запись", channel()));
    });
}

void ExtendedTarTableTab::btnReadExtendedTarTableFromBOClick() {
    run([this] {
        // Taken now and captured by value: the user may have turned to another channel by the time
        // the table arrives.
        const std::uint8_t table = tableNumber();
        transfer().Read(*this, address(), table, subject("Чтение", channel()),
                        [this, table](std::uint8_t unit, const std::vector<table_pages::Entry>& p) {
                            HandleTableRead(unit, table, p);
                        });
    });
}

// Shown under the channel it came from: the window turns to that channel first.
void ExtendedTarTableTab::HandleTableRead(std::uint8_t unit, std::uint8_t table,
                                          const std::vector<table_pages::Entry>& points) {
    const BlockServices& s = pattern_.services();
    // Undoes tableNumber: kTableNumberBase + 3 gives index 2.
    const int index = table - kTableNumberBase - 1;
    if (index != form_.channelIndex()) {
        form_.cbChannelSelectorChange(index);
    }
    // Decoded only after the channel has been turned, because a channelShown signal loads the
    // saved table into this same grid and would overwrite the received points.
    DecodeExtTarTablePage(points, 1);
    ExtendedTarTable.clearEdited();
    ExtendedTarTable.changed.notify();
    // The bytes are fixed before the question is asked, so a yes saves the table as received even
    // if the grid or the channel has changed meanwhile.
    const std::vector<std::uint8_t> read = EncodeExtTarTable();
    s.prompts.inform(kMessageCaption, kReceived, PromptIcon::Information);
    s.prompts.ask(kMessageCaption, kSaveQuestion, PromptIcon::Information,
                  s.guard.wrapAnswer([this, unit, table, read](bool yes) {
                      if (yes) {
                          pattern_.SaveRegion(unit, extendedOf(table), read);
                      } else {
                          // A no goes back to the table in the settings, which replaces the
                          // received one in the grid.
                          LoadExtTarTableFromSettings(unit, table);
                      }
                  }));
}

void ExtendedTarTableTab::btnCheckSignaturesExtebdedTarTableClick() {
    run([this] {
        const std::uint16_t ours = CalcExtTarTableSignature();
        transfer().CheckSignature(tableNumber(), ours, subject("Сигнатура", channel()));
    });
}

void ExtendedTarTableTab::btnSaveExtendedTarTableToFileClick() {
    run([this] {
        const BlockServices& s = pattern_.services();
        if (s.fileDialogs == nullptr) {
            return;
        }
        // Works on a copy, so the name proposed for this channel does not stay in the form's own
        // request.
        FileDialogRequest request = form_.SaveTarTabDialog;
        request.proposedName = proposedFileName();
        SaveTableTextFile(*s.fileDialogs, s.prompts, request, true,
                          [this](const std::string& name) { return SaveExtTarTableToTxt(name); });
    });
}

void ExtendedTarTableTab::btnReadExtendedTarTableFromFileClick() {
    run([this] {
        const BlockServices& s = pattern_.services();
        if (s.fileDialogs == nullptr) {
            return;
        }
        LoadTableTextFile(*s.fileDialogs, s.prompts, form_.OpenTarTabDialog,
                          [this](const std::string& name, std::size_t* linesLeftOut) {
                              return LoadExtTarTableFromTxt(name, linesLeftOut);
                          });
    });
}

bool ExtendedTarTableTab::LoadExtTarTableFromSettings(std::uint8_t unit, int table) {
    return pattern_.Load(unit, extendedOf(table));
}

bool ExtendedTarTableTab::SaveExtTarTableToSettings(std::uint8_t unit, int table) {
    return pattern_.Save(unit, extendedOf(table));
}

bool ExtendedTarTableTab::LoadExtTarTableFromTxt(const std::string& file,
                                                 std::size_t* linesLeftOut) {
    const BlockServices& s = pattern_.services();
    const auto lines = ReadTextLines(PathFromUtf8(file));
    if (!lines) {
        s.prompts.inform(kMessageCaption, CannotReadText(file), PromptIcon::Error);
        return false;
    }
    const auto table = ext_table::FromTextLines(*lines, separator());
    if (!table) {
        s.prompts.inform(kMessageCaption, RefusedTextFileText(file, table.fault),
                         PromptIcon::Error);
        return false;
    }
    // Reached only when the whole file has been accepted, so a refused file leaves the grid
    // untouched. FromTextLines has filled the rows up to 352, which lets at() run to the last one.
    for (int row = 1; row <= kRows; ++row) {
        const auto& [humidity, corrected] = table->rows.at(static_cast<std::size_t>(row - 1));
        ExtendedTarTable.setText(0, row, std::to_string(row));
        // Entered through editText like typed cells, with no clearEdited afterwards, because the
        // values come from neither the unit nor the settings.
        ExtendedTarTable.editText(1, row, humidity);
        ExtendedTarTable.editText(2, row, corrected);
    }
    if (linesLeftOut != nullptr) {
        *linesLeftOut = table->linesLeftOut;
    }
    ExtendedTarTable.changed.notify();
    return true;
}

bool ExtendedTarTableTab::SaveExtTarTableToTxt(const std::string& file) {
    if (!WriteTextLines(PathFromUtf8(file), ext_table::TextLines(ExtendedTarTable, separator()))) {
        pattern_.services().prompts.inform(kMessageCaption, CannotWriteText(file),
                                           PromptIcon::Error);
        return false;
    }
    return true;
}

std::vector<std::uint8_t> ExtendedTarTableTab::EncodeExtTarTable() const {
    return ext_table::Encode(ExtendedTarTable, separator());
}

void ExtendedTarTableTab::DecodeExtTarTablePage(std::span<const table_pages::Entry> points,
                                                int firstRow) {
    // firstRow counts from 1, as row 0 holds the headings. Points past the last row are dropped,
    // and rows without a point keep their text: four points from row 351 fill only 351 and 352.
    int row = firstRow;
    for (const table_pages::Entry& point : points) {
        if (row > kRows) {
            break;
        }
        ExtendedTarTable.setText(1, row, ext_table::CellText(point.first, separator()));
        ExtendedTarTable.setText(2, row, ext_table::CellText(point.second, separator()));
        ++row;
    }
    ExtendedTarTable.changed.notify();
}

std::uint16_t ExtendedTarTableTab::CalcExtTarTableSignature() {
    // The checksum covers the encoded bytes, not the cell texts, so cells reading 10 and 10.00
    // give the same signature. The result is also left in the transfer object, so this call
    // changes state there.
    const std::uint16_t crc = CalcCrc16(EncodeExtTarTable());
    transfer().TableSignature = crc;
    return crc;
}

void ExtendedTarTableTab::transferStarted(const std::string& action) {
    form_.ActionName = action;
    form_.TarTabProgress = 0;
    form_.actionVisible = true;
    btnCancelTransferEnabled = true;
    // One reading of the clock serves both the start and the first text, so the estimate begins at
    // zero elapsed time.
    const LocalDateTime now = pattern_.services().clock.now();
    timeLeft_.start(now);
    progressText = timeLeft_.text(0, table_pages::kPages, now);
    // The fields are set before the notification, so a view that redraws at once finds them
    // consistent.
    form_.changed.notify();
}

void ExtendedTarTableTab::transferAdvanced(int pages) {
    form_.TarTabProgress = pages;
    progressText = timeLeft_.text(pages, table_pages::kPages, pattern_.services().clock.now());
    form_.changed.notify();
}

// The unit's signature shows it holds the table sent.
void ExtendedTarTableTab::transferWritten() {
    ExtendedTarTable.clearEdited();
    ExtendedTarTable.changed.notify();
}

void ExtendedTarTableTab::transferEnded() {
    form_.actionVisible = false;
    // btnCancelTransferClick checks this flag, so a late click no longer reaches the transfer
    // object.
    btnCancelTransferEnabled = false;
    progressText.clear();
    form_.changed.notify();
}

// A click queued behind the transfer's end must not stop the next one another dialog has
// started.
void ExtendedTarTableTab::btnCancelTransferClick() {
    run([this] {
        if (btnCancelTransferEnabled) {
            transfer().Cancel();
        }
    });
}

} // namespace tl7r
