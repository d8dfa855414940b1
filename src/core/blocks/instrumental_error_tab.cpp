/*
 * Runs the instrumental error table of the selected channel: shows it, takes edits and moves it to
 * and from the unit, the settings and text files. The grid is the working copy, and the block
 * pattern reaches it through the callbacks given in the constructor. Button handlers run under the
 * guard, and those for writing and signature checking test the cells before they hand over to the
 * pattern. Two fields keep what the cells cannot tell: the count byte of a table never written,
 * and whether rows were removed since the grid last matched a decoded or written table.
 */
#include "core/blocks/instrumental_error_tab.h"

#include "core/blocks/number_text.h"
#include "core/blocks/sensor_const_form.h"
#include "core/blocks/table_text.h"
#include "core/foundation/handler_error.h"
#include "core/platform/file_paths.h"
#include "core/protocol/commands.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace tl7r {
namespace {

namespace ie = instrumental_error;

BlockTexts errorTexts() {
    BlockTexts texts;
    texts.writeQuestion = "Записать таблицу инструментальных погрешностей в БО?";
    texts.written = "Таблица инструмнтальных погрешностей записана в БО";
    texts.readReport = "Таблица инструмнтальных погрешностей принята из БО";
    texts.saveQuestion = "Сохранить таблицу в файле настроек?";
    texts.formatError =
        "КРТ прислал неполный ответ: таблица инструментальных погрешностей (CMD63).";
    texts.subject = "таблицы инструментальных погрешностей канала";
    return texts;
}

// Anything but Temperature gets the text for the error column, None included, so call it only with
// a real error.
const char* inputErrorText(ie::InputError error) {
    return error == ie::InputError::Temperature ? ie::kBadTemperature : ie::kBadError;
}

} // namespace

// The callbacks and both connected handlers capture this, so the tab must stay at one address
// while the form or the pattern can call them.
InstrumentalErrorTab::InstrumentalErrorTab(TSensorConstForm& form, const BlockServices& services)
    : tblInstrumentalError(ie::MakeGrid()), form_(form),
      pattern_(
          services, errorTexts(),
          BlockDialog{[this] { return shown(); },
                      [this] {
                          ie::Encoded encoded = encode();
                          // The write and signature handlers test the cells beforehand and show
                          // their own message. A caller that comes here without that test gets the
                          // bad cell as an exception.
                          if (encoded.error != ie::InputError::None) {
                              throw ConversionError(inputErrorText(encoded.error));
                          }
                          return encoded.block;
                      },
                      [this](BlockId, std::span<const std::uint8_t> region) {
                          DecodeInstrumentalErrorAnswer(region);
                      },
                      {},
                      [this](const Answer&) {
                          pattern_.services().prompts.inform(
                              kMessageCaption,
                              "Ошибка записи таблицы инструмнтальных погрешностей в БО",
                              PromptIcon::Error);
                      },
                      [this](BlockId, const Answer& answer) { return regionFromAnswer(answer); }}) {
    form_.channelShown.connect(
        [this](std::uint8_t unit, int c) { LoadInstrumentalErrorFromSettings(unit, c); });
    // Another channel may be shown by the time a write is reported, so the edit marks go only if
    // the block written is the one in the grid.
    pattern_.written = [this](BlockId id) {
        if (id == shown()) {
            clearEdits();
            tblInstrumentalError.changed.notify();
        }
    };
}

// The cell marks and the dropped-row flag go together: a removed row has no cell left to carry a
// mark, so the flag stands in for it.
void InstrumentalErrorTab::clearEdits() {
    tblInstrumentalError.clearEdited();
    rowsDropped_ = false;
}

// Every column other than 1 gets the range of the error, so callers check the column themselves.
NumberRange InstrumentalErrorTab::columnRange(int column) {
    return column == 1 ? ie::kTypedTemperature : ie::kTypedError;
}

void InstrumentalErrorTab::run(const std::function<void()>& handler) {
    pattern_.services().guard.run(handler);
}

std::uint8_t InstrumentalErrorTab::address() const {
    return pattern_.services().unitAddress.byte();
}

char InstrumentalErrorTab::separator() const {
    return pattern_.services().decimalSeparator;
}

// The form counts channels from 0 and blocks count from 1: index 2 is block 3.
BlockId InstrumentalErrorTab::shown() const {
    return BlockId{BlockKind::Errors, form_.channelIndex() + 1};
}

std::string InstrumentalErrorTab::proposedFileName() const {
    return "instrumental_error_table_krt_" + std::to_string(address()) + "_channel_" +
           std::to_string(form_.channelIndex() + 1) + ".txt";
}

void InstrumentalErrorTab::showInputError(ie::InputError error) {
    pattern_.services().prompts.inform(ie::kInputErrorCaption, inputErrorText(error),
                                       PromptIcon::Error);
}

// The table read is shown under its own channel: the window turns to it first, so what is
// saved or written next belongs where it came from.
std::optional<std::vector<std::uint8_t>>
InstrumentalErrorTab::regionFromAnswer(const Answer& answer) {
    // The first data byte is the channel counted from 0. The region is taken out before the window
    // turns, so an answer that yields none leaves the shown channel alone.
    auto region = RegionFromReadAnswer(BlockId{BlockKind::Errors, answer.data[0] + 1}, answer);
    if (region && answer.data[0] != form_.channelIndex()) {
        form_.cbChannelSelectorChange(answer.data[0]);
    }
    return region;
}

void InstrumentalErrorTab::btnInstrumentalErrorTableWriteToBOClick() {
    run([this] {
        // Called for its checks and messages; the block it returns is dropped. The pattern takes
        // no block here and gets its own through the encode callback.
        if (EncodeInstrumentalError().empty()) {
            return;
        }
        pattern_.Write();
    });
}

void InstrumentalErrorTab::btnInstrumentalErrorTableReadFromBOClick() {
    run([this] { pattern_.ReadFromUnit(shown()); });
}

void InstrumentalErrorTab::btnInstrumentalErrorTableCheckSignClick() {
    run([this] {
        // A table never written passes this test, unlike the one before a write, because its count
        // byte alone can still be signed.
        if (const int error = CalcInstrumentalErrorSignature(); error != 0) {
            showInputError(static_cast<ie::InputError>(error));
            return;
        }
        pattern_.CheckSignature();
    });
}

void InstrumentalErrorTab::btnInstrumentalErrorTableSaveToTXTClick() {
    run([this] {
        const BlockServices& s = pattern_.services();
        if (s.fileDialogs == nullptr) {
            return;
        }
        // A copy, so the name proposed for this channel does not stay in the form's shared
        // request.
        FileDialogRequest request = form_.SaveTarTabDialog;
        request.proposedName = proposedFileName();
        SaveTableTextFile(
            *s.fileDialogs, s.prompts, request, true,
            [this](const std::string& name) { return SaveInstrumentalErrorToTxt(name); });
    });
}

void InstrumentalErrorTab::btnInstrumentalErrorTableLoadFromTXTClick() {
    run([this] {
        const BlockServices& s = pattern_.services();
        if (s.fileDialogs == nullptr) {
            return;
        }
        LoadTableTextFile(*s.fileDialogs, s.prompts, form_.OpenTarTabDialog,
                          [this](const std::string& name, std::size_t* linesLeftOut) {
                              return LoadInstrumentalErrorFromTxt(name, linesLeftOut);
                          });
    });
}

// Gives the table this many data rows and records the change as unwritten. Going from 3 rows to 5
// marks both cells of rows 4 and 5, though nobody typed there. Going from 5 to 3 leaves nothing to
// mark and sets the flag instead.
void InstrumentalErrorTab::setRows(int rows) {
    // Taken before the resize, since both the numbering of new rows and the test for dropped ones
    // need the old count.
    const int before = rowCount();
    tblInstrumentalError.setRowCount(rows + 1);
    for (int row = before + 1; row <= rows; ++row) {
        tblInstrumentalError.setText(0, row, std::to_string(row));
        tblInstrumentalError.markEdited(1, row);
        tblInstrumentalError.markEdited(2, row);
    }
    // Once set, the flag outlives later growth: 5 rows cut to 3 and brought back to 5 still count
    // as changed, because the old cells are gone.
    rowsDropped_ = rowsDropped_ || rows < before;
    // The row count field does not go below 1, even when the grid holds no rows.
    IstrumentalErrorTableRowCount = std::max(rows, 1);
}

void InstrumentalErrorTab::IstrumentalErrorTableRowCountChange(int value) {
    // 0 becomes 1 and 50 becomes 42, so a table cannot be emptied from here; loading an empty text
    // file does that.
    setRows(std::clamp(value, 1, kMostRows));
    tblInstrumentalError.changed.notify();
}

// Judges a single key only; the whole text is checked in enterCellText.
bool InstrumentalErrorTab::tblInstrumentalErrorKeyPress(char key) const {
    return NumberKeyAllowed(key, separator());
}

bool InstrumentalErrorTab::enterCellText(int column, int row, const std::string& text) {
    // A cell outside the data rows is refused without a message, unlike a bad text.
    if (column < 1 || column > 2 || row < 1 || row > rowCount()) {
        return false;
    }
    const NumberRange range = columnRange(column);
    auto shown = ShownTyped(text, range, separator());
    if (!shown) {
        pattern_.services().prompts.inform(
            ie::kInputErrorCaption,
            RefusalText(tblInstrumentalError.text(column, 0), text, range, separator()),
            PromptIcon::Error);
        // Nothing in the grid has changed, but the notice lets a view put the kept text back over
        // the refused one.
        tblInstrumentalError.changed.notify();
        return false;
    }
    // The cell gets the text ShownTyped returned, which need not be the text as typed.
    tblInstrumentalError.editText(column, row, std::move(*shown));
    tblInstrumentalError.changed.notify();
    return true;
}

// Moves one row and shifts those between by one place. With rows A B C D, moving 1 to 4 gives B C
// D A, and moving 4 to 1 gives D A B C. Every row from one end to the other counts as edited,
// since its place in the block has changed.
void InstrumentalErrorTab::tblInstrumentalErrorRowMoved(int from, int to) {
    const int last = rowCount();
    if (from < 1 || to < 1 || from > last || to > last || from == to) {
        return;
    }
    // Copied by value, because the first pass of the loop overwrites the row being moved.
    const std::array<std::string, 2> moved{tblInstrumentalError.text(1, from),
                                           tblInstrumentalError.text(2, from)};
    const int step = from < to ? 1 : -1;
    for (int row = from; row != to; row += step) {
        tblInstrumentalError.editText(1, row, tblInstrumentalError.text(1, row + step));
        tblInstrumentalError.editText(2, row, tblInstrumentalError.text(2, row + step));
    }
    tblInstrumentalError.editText(1, to, moved[0]);
    tblInstrumentalError.editText(2, to, moved[1]);
    // Numbers belong to the places, not to the rows moved, so column 0 is written afresh over the
    // same stretch.
    for (int row = std::min(from, to); row <= std::max(from, to); ++row) {
        tblInstrumentalError.setText(0, row, std::to_string(row));
    }
    tblInstrumentalError.changed.notify();
}

// The kept count byte matters only for a grid without rows; with rows, their number is stored.
ie::Encoded InstrumentalErrorTab::encode() const {
    return ie::Encode(tblInstrumentalError, separator(), emptyCount_);
}

// Returns the block to be written, or an empty one after telling the user why not. A good block is
// always 128 bytes, so callers can take empty as refused and need no message of their own.
std::vector<std::uint8_t> InstrumentalErrorTab::EncodeInstrumentalError() {
    ie::Encoded encoded = encode();
    if (encoded.error != ie::InputError::None) {
        showInputError(encoded.error);
        return {};
    }
    if (!ie::Writable(encoded.block)) {
        pattern_.services().prompts.inform(kMessageCaption, ie::kCannotWriteNeverWritten,
                                           PromptIcon::Error);
        return {};
    }
    return encoded.block;
}

// Returns the input error as a number: 0 when the cells encode, 1 for a bad temperature, 2 for a
// bad error value. The signature itself is left to the pattern.
int InstrumentalErrorTab::CalcInstrumentalErrorSignature() {
    return static_cast<int>(encode().error);
}

void InstrumentalErrorTab::DecodeInstrumentalErrorAnswer(std::span<const std::uint8_t> table) {
    // A count byte of 0xFF is kept as 0xFF, so encoding the untouched grid gives the same byte
    // back. A count from 0 to 42 resets the field, or the byte of an earlier channel would linger.
    emptyCount_ = !table.empty() && ie::NeverWritten(table[0]) ? table[0] : 0;
    ie::Decode(table, tblInstrumentalError, separator());
    // Follows the decoding because the grid now equals the table given, and marks from the
    // previous one no longer apply.
    clearEdits();
    IstrumentalErrorTableRowCount = std::max(rowCount(), 1);
    // Comes last, so that listeners find the rows, the marks and the row count already in
    // agreement.
    tblInstrumentalError.changed.notify();
}

bool InstrumentalErrorTab::LoadInstrumentalErrorFromSettings(std::uint8_t unit, int c) {
    return pattern_.Load(unit, BlockId{BlockKind::Errors, c + 1});
}

bool InstrumentalErrorTab::SaveInstrumentalErrorToSettings(std::uint8_t unit, int c) {
    return pattern_.Save(unit, BlockId{BlockKind::Errors, c + 1});
}

bool InstrumentalErrorTab::LoadInstrumentalErrorFromTxt(const std::string& file,
                                                        std::size_t* linesLeftOut) {
    const auto lines = ReadTextLines(PathFromUtf8(file));
    if (!lines) {
        pattern_.services().prompts.inform(kMessageCaption, CannotReadText(file),
                                           PromptIcon::Error);
        return false;
    }
    // The whole file is read and checked before the grid is touched, so a refused one leaves the
    // table, its marks and the kept count byte as they were.
    const auto load = ie::FromTextLines(*lines, separator());
    if (!load) {
        pattern_.services().prompts.inform(kMessageCaption, RefusedTextFileText(file, load.fault),
                                           PromptIcon::Error);
        return false;
    }
    const ie::TextTable& table = *load;
    const int rows = static_cast<int>(table.rows.size());
    // The user's own table, even an empty one, is no longer the one never written.
    emptyCount_ = 0;
    // Must come before the resize, after which the old row count is lost. A file of 2 rows loaded
    // over 5 sets the flag.
    rowsDropped_ = rowsDropped_ || rows < rowCount();
    tblInstrumentalError.setRowCount(rows + 1);
    for (int row = 1; row <= rows; ++row) {
        const auto& [temperature, error] = table.rows[static_cast<std::size_t>(row - 1)];
        tblInstrumentalError.setText(0, row, std::to_string(row));
        // The cells are entered as edits, since the unit does not hold them yet; the row numbers
        // are not.
        tblInstrumentalError.editText(1, row, temperature);
        tblInstrumentalError.editText(2, row, error);
    }
    IstrumentalErrorTableRowCount = std::max(rows, 1);
    if (linesLeftOut != nullptr) {
        *linesLeftOut = table.linesLeftOut;
    }
    tblInstrumentalError.changed.notify();
    return true;
}

// Edit marks stay after a save to text, because they tell what the unit lacks, not what a file
// holds.
bool InstrumentalErrorTab::SaveInstrumentalErrorToTxt(const std::string& file) {
    if (!WriteTextLines(PathFromUtf8(file), ie::TextLines(tblInstrumentalError, separator()))) {
        pattern_.services().prompts.inform(kMessageCaption, CannotWriteText(file),
                                           PromptIcon::Error);
        return false;
    }
    return true;
}

} // namespace tl7r
