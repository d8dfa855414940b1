/*
 * Keeps one channel's 352-point table in a grid and moves it between the settings file, the unit
 * and a text file. Settings blocks go through pattern_, which is given callbacks to the encode and
 * decode methods here; unit traffic goes through the shared TableTransfer, which reports back to
 * this object as its panel. Writing to the unit and signing both take their bytes from
 * EncodeTarTable, so they act on the grid and VolMore65535 as they stand at the click. Typing, a
 * text file or a turned volume unit marks the table as edited; a decoded settings block, a
 * finished read or a confirmed write clears the marks.
 */
#include "core/blocks/tar_tab_form.h"

#include "core/blocks/number_text.h"
#include "core/blocks/table_text.h"
#include "core/blocks/tar_table.h"
#include "core/foundation/line_constants.h"
#include "core/platform/file_paths.h"
#include "core/settings/crc16.h"

#include <filesystem>
#include <stdexcept>

namespace tl7r {
namespace {

constexpr const char* kSaveFailed = "Данные в файле не сохранены. Запись таблицы отменена.";
constexpr const char* kReceived = "Тарировочная таблица принята из БО";
constexpr const char* kSaveQuestion = "Сохранить таблицу в файле настроек?";

BlockId tableOf(int channel) {
    return BlockId{BlockKind::Table, channel};
}

std::string subject(const char* operation, int channel) {
    return std::string(operation) + " градуировочной таблицы канала " + std::to_string(channel);
}

BlockTexts tableTexts() {
    BlockTexts texts;
    texts.subject = "градуировочной таблицы канала";
    return texts;
}

} // namespace

// The callbacks read channel() and the grid when they are called, not here, so they follow the
// selector.
TTarTabForm::TTarTabForm(const BlockServices& services, TableTransfer& transfer)
    : FormModel("TTarTabForm", "Градуировочные таблицы"), TarTable(tar_table::MakeGrid()),
      pattern_(services, tableTexts(),
               BlockDialog{[this] { return tableOf(channel()); },
                           [this] { return EncodeTarTable(); },
                           [this](BlockId, std::span<const std::uint8_t> table) {
                               // Decoding comes first and the marks go last, so a table taken from
                               // settings counts as unedited.
                               DecodeTarTable(table);
                               clearEdits();
                           },
                           {},
                           {},
                           {}}),
      transfer_(transfer) {
    OpenTarTabDialog.filter = kFilter;
    SaveTarTabDialog.filter = kFilter;
}

void TTarTabForm::run(const std::function<void()>& handler) {
    pattern_.services().guard.run(handler);
}

std::uint8_t TTarTabForm::address() const {
    return pattern_.services().unitAddress.byte();
}

// Row 0 holds the headings and column 0 the row numbers, so neither can be typed into; the last
// row accepted is rowCount() - 1.
bool TTarTabForm::enterCellText(int column, int row, const std::string& text) {
    if (column < 1 || column > 2 || row < 1 || row >= TarTable.rowCount()) {
        return false;
    }
    auto shown = ShownTyped(text, tar_table::kTypedWord, '.');
    if (!shown) {
        pattern_.services().prompts.inform(
            kMessageCaption,
            RefusalText(TarTable.text(column, 0), text, tar_table::kTypedWord, '.'),
            PromptIcon::Error);
        // The grid has not changed, but the view may still show the refused text; the notification
        // makes it draw the kept one.
        TarTable.changed.notify();
        return false;
    }
    TarTable.editText(column, row, std::move(*shown));
    TarTable.changed.notify();
    return true;
}

// Level and volume are both 16-bit words, so the column makes no difference.
NumberRange TTarTabForm::columnRange(int) {
    return tar_table::kTypedWord;
}

// hasUnwrittenEdits() joins the volume flag and the grid's marks, so both must be cleared
// together.
void TTarTabForm::clearEdits() {
    volumeEdited_ = false;
    TarTable.clearEdited();
    TarTable.changed.notify();
    changed.notify();
}

bool TTarTabForm::CloseQuery() {
    return MayCloseWithEdits(pattern_.services().prompts, hasUnwrittenEdits());
}

std::vector<std::string> TTarTabForm::channelItems() const {
    std::vector<std::string> items;
    for (int c = 1; c <= kChannelCount; ++c) {
        items.push_back("Канал " + std::to_string(c));
    }
    return items;
}

// Sets the flag that the encoding uses and the heading the user sees in one step, so the two
// cannot disagree. The heading is a parameter because a click on the box words it differently from
// a loaded table.
void TTarTabForm::setUnit(bool tensOfLitres, const char* heading) {
    VolMore65535 = tensOfLitres;
    TarTable.setText(2, 0, heading);
    changed.notify();
}

void TTarTabForm::MMTarTabClick() {
    run([this] {
        LoadTarTableFromSettings(address(), channel());
        Show();
    });
}

void TTarTabForm::cbTarTabChannelSelectorChange(int index) {
    // The selector counts from 0 and channels from 1: index 2 is channel 3. An index of -1, no
    // selection, is dropped here.
    if (index < 0 || index >= kChannelCount) {
        return;
    }
    if (index != cbTarTabChannelSelector_ &&
        !MaySwitchWithEdits(pattern_.services().prompts, hasUnwrittenEdits())) {
        changed.notify(); // the selector shows the channel that stays
        return;
    }
    // Must precede the load, which takes its channel from this field.
    cbTarTabChannelSelector_ = index;
    changed.notify();
    run([this] { LoadTarTableFromSettings(address(), channel()); });
}

// The numbers stay; only what they mean changes, for the next encoding.
void TTarTabForm::VolMore65535Click(bool checked) {
    // Compared before setUnit overwrites the old value. The mark is sticky: ticking the box and
    // clearing it again still leaves the table edited.
    volumeEdited_ = volumeEdited_ || checked != VolMore65535;
    setUnit(checked, checked ? tar_table::kTensClickedHeading : tar_table::kLitresHeading);
}

void TTarTabForm::btnWriteTarTabClick() {
    run([this] {
        const std::uint8_t unit = address();
        const int c = channel();
        // One snapshot serves both the file and the unit, so they are given the same bytes.
        const std::vector<std::uint8_t> table = EncodeTarTable();
        // Refused before the save, so a refused write leaves the file as it was.
        if (transfer().RefuseWhileRunning()) {
            return;
        }
        const BlockServices& s = pattern_.services();
        // The file is saved before anything is sent, and a failed save stops the write. A transfer
        // that fails later therefore leaves the new table in the file, with the edit marks still
        // set.
        if (!pattern_.SaveRegion(unit, tableOf(c), table)) {
            s.prompts.inform(kMessageCaption, kSaveFailed, PromptIcon::Error);
            return;
        }
        transfer().Write(*this, unit, static_cast<std::uint8_t>(c), table, subject("Запись", c));
    });
}

void TTarTabForm::btnReadTarTabClick() {
    run([this] {
        const int c = channel();
        // The number is fixed at the click and travels with the callback, because the selector may
        // be turned before the pages have come. The grid is not touched until then.
        const auto table = static_cast<std::uint8_t>(c);
        transfer().Read(*this, address(), table, subject("Чтение", c),
                        [this, table](std::uint8_t unit, const std::vector<table_pages::Entry>& p) {
                            HandleTableRead(unit, table, p);
                        });
    });
}

// The table read is shown under its own channel, whatever the selector was turned to
// meanwhile, so a write that follows goes where the table came from.
void TTarTabForm::HandleTableRead(std::uint8_t unit, std::uint8_t table,
                                  const std::vector<table_pages::Entry>& points) {
    const BlockServices& s = pattern_.services();
    if (table != channel()) {
        // Table numbers start at 1 and the selector at 0: table 3 gives index 2.
        cbTarTabChannelSelector_ = table - 1;
        changed.notify();
        LoadTarTableFromSettings(unit, table);
    }
    DecodeTarTablePage(points, 1);
    clearEdits();
    // Encoded before the question, so a yes saves the table as it was received, whatever happens
    // to the grid while the box is open.
    const std::vector<std::uint8_t> read = EncodeTarTable();
    s.prompts.inform(kMessageCaption, kReceived, PromptIcon::Information);
    // The answer arrives through a callback, so it carries the unit and table numbers of this read
    // instead of asking the dialog again.
    s.prompts.ask(kMessageCaption, kSaveQuestion, PromptIcon::Information,
                  s.guard.wrapAnswer([this, unit, table, read](bool yes) {
                      if (yes) {
                          pattern_.SaveRegion(unit, tableOf(table), read);
                      } else {
                          // A no puts the stored table back in place of the one just received.
                          LoadTarTableFromSettings(unit, table);
                      }
                  }));
}

void TTarTabForm::btnSignTarTabClick() {
    run([this] {
        // Signs the grid as shown, unwritten edits included, so a mismatch can simply mean that
        // the edits have not been sent.
        const std::uint16_t ours = CalcTarTableSignature();
        transfer().CheckSignature(static_cast<std::uint8_t>(channel()), ours,
                                  subject("Сигнатура", channel()));
    });
}

void TTarTabForm::bntSaveTarTabToTXTClick() {
    run([this] {
        const BlockServices& s = pattern_.services();
        // Without file dialogs on this platform the click does nothing.
        if (s.fileDialogs == nullptr) {
            return;
        }
        SaveTableTextFile(*s.fileDialogs, s.prompts, SaveTarTabDialog, false,
                          [this](const std::string& name) { return SaveTarTableToTxt(name); });
    });
}

void TTarTabForm::btnReatTarTabFromTXTClick() {
    run([this] {
        const BlockServices& s = pattern_.services();
        if (s.fileDialogs == nullptr) {
            return;
        }
        LoadTableTextFile(*s.fileDialogs, s.prompts, OpenTarTabDialog,
                          [this](const std::string& name, std::size_t* linesLeftOut) {
                              return LoadTarTableFromTxt(name, linesLeftOut);
                          });
    });
}

bool TTarTabForm::LoadTarTableFromSettings(std::uint8_t unit, int c) {
    return pattern_.Load(unit, tableOf(c));
}

bool TTarTabForm::SaveTarTableToSettings(std::uint8_t unit, int c) {
    return pattern_.Save(unit, tableOf(c));
}

bool TTarTabForm::LoadTarTableFromTxt(const std::string& file, std::size_t* linesLeftOut) {
    const BlockServices& s = pattern_.services();
    const auto lines = ReadTextLines(PathFromUtf8(file));
    if (!lines) {
        s.prompts.inform(kMessageCaption, CannotReadText(file), PromptIcon::Error);
        return false;
    }
    // The whole file is parsed before the first cell is set, so a refused file leaves the grid and
    // the volume unit alone.
    const auto table = tar_table::FromTextLines(*lines);
    if (!table) {
        s.prompts.inform(kMessageCaption, RefusedTextFileText(file, table.fault),
                         PromptIcon::Error);
        return false;
    }
    for (int row = 1; row <= kRows; ++row) {
        // Grid rows start at 1 and parsed rows at 0: row 352 takes element 351. The parsed table
        // must hold all 352 rows, since at() throws on a missing one.
        const auto& [level, volume] = table->rows.at(static_cast<std::size_t>(row - 1));
        // editText rather than setText: rows from a text file count as edits until they are
        // written.
        TarTable.editText(1, row, level);
        TarTable.editText(2, row, volume);
    }
    if (linesLeftOut != nullptr) {
        *linesLeftOut = table->linesLeftOut;
    }
    // As with a click on the box, the comparison must come before setUnit replaces the old value.
    volumeEdited_ = volumeEdited_ || table->tensOfLitres != VolMore65535;
    setUnit(table->tensOfLitres,
            table->tensOfLitres ? tar_table::kTensHeading : tar_table::kLitresHeading);
    TarTable.changed.notify();
    return true;
}

bool TTarTabForm::SaveTarTableToTxt(const std::string& file) {
    const BlockServices& s = pattern_.services();
    const auto lines = tar_table::TextLines(TarTable, VolMore65535, s.decimalSeparator);
    if (!WriteTextLines(PathFromUtf8(file), lines)) {
        s.prompts.inform(kMessageCaption, CannotWriteText(file), PromptIcon::Error);
        return false;
    }
    return true;
}

std::vector<std::uint8_t> TTarTabForm::EncodeTarTable() const {
    return tar_table::Encode(TarTable, VolMore65535);
}

void TTarTabForm::DecodeTarTable(std::span<const std::uint8_t> table) {
    // An empty result tells nothing about the unit, so the flag and heading then stay as they
    // were.
    const auto tens = tar_table::Decode(table, TarTable);
    if (tens) {
        setUnit(*tens, *tens ? tar_table::kTensHeading : tar_table::kLitresHeading);
    }
    TarTable.changed.notify();
}

// Fills rows in order from firstRow and drops points beyond row 352. It sets no edit marks of its
// own to rely on; the caller clears them afterwards.
void TTarTabForm::DecodeTarTablePage(std::span<const table_pages::Entry> points, int firstRow) {
    int row = firstRow;
    for (const table_pages::Entry& point : points) {
        if (row > kRows) {
            break;
        }
        if (row == 1) {
            // The first word of point 1 is the scale code, not a level. With the code 100 the
            // volumes are tens of litres and the cell shows "0"; any other code is taken as
            // litres.
            const bool tens = point.first == tar_table::kTensOfLitres;
            setUnit(tens, tens ? tar_table::kTensHeading : tar_table::kLitresHeading);
            TarTable.setText(1, row, "0");
        } else {
            TarTable.setText(1, row, std::to_string(point.first));
        }
        TarTable.setText(2, row, std::to_string(point.second));
        ++row;
    }
    TarTable.changed.notify();
}

std::uint16_t TTarTabForm::CalcTarTableSignature() {
    const std::uint16_t crc = CalcCrc16(EncodeTarTable());
    // Left in the shared transfer, where TableSignature() reads it; the unit's answer later turns
    // it into the difference.
    transfer().TableSignature = crc;
    return crc;
}

void TTarTabForm::transferStarted(const std::string& action) {
    ActionName = action;
    TarTabProgress = 0;
    actionVisible = true;
    btnCloseVisible = false;
    btnCancelTransferEnabled = true;
    // One clock reading serves both the start and the first text, so the estimate begins at
    // exactly zero elapsed time.
    const LocalDateTime now = pattern_.services().clock.now();
    timeLeft_.start(now);
    TarTabProgressText = timeLeft_.text(0, table_pages::kPages, now);
    changed.notify();
}

void TTarTabForm::transferAdvanced(int pages) {
    // Counts finished pages, 11 at the end, and is reset only by the next start.
    TarTabProgress = pages;
    TarTabProgressText =
        timeLeft_.text(pages, table_pages::kPages, pattern_.services().clock.now());
    changed.notify();
}

// The unit's signature shows it holds the table sent.
void TTarTabForm::transferWritten() {
    // Only this confirmation clears the marks after a write; a failed or cancelled one ends
    // through transferEnded, which leaves them set.
    clearEdits();
}

void TTarTabForm::transferEnded() {
    actionVisible = false;
    btnCloseVisible = true;
    btnCancelTransferEnabled = false;
    TarTabProgressText.clear();
    changed.notify();
}

// The button is enabled only while this dialog's transfer runs, but a click queued behind
// the transfer's end must not stop the next one another dialog has started.
void TTarTabForm::btnCancelTransferClick() {
    run([this] {
        if (btnCancelTransferEnabled) {
            transfer().Cancel();
        }
    });
}

} // namespace tl7r
