/*
 * Shows one channel's constants in a set of grids and exchanges them with the unit and the
 * settings file through BlockPattern. A field's index in kFields ties its caption, cell, range and
 * text together. Changing the channel loads the new one's constants and then raises channelShown.
 * The selector counts from 0, while BlockId and the load and save methods count channels from 1.
 * The edit marks of the grids, together with those of the two table tabs, decide whether the user
 * is asked before leaving a channel or closing the window.
 */
#include "core/blocks/sensor_const_form.h"

#include "core/blocks/number_text.h"
#include "core/foundation/line_constants.h"
#include "core/protocol/commands.h"

#include <stdexcept>

namespace tl7r {
namespace {

namespace cc = channel_constants;

constexpr std::uint8_t kUnsupportedFormat = 0x20;
constexpr const char* kTableFilter = "Таблица в текстовом формате |*.txt";
constexpr const char* kSaveTableFilter = "Градуировочная таблица в текстовом формате |*.txt";

BlockTexts sensorTexts() {
    BlockTexts texts;
    texts.writeQuestion = "Записать константы канала в БО?";
    texts.written = "Запись констант канала завершена";
    texts.readReport = "Блок констант канала получен от БО";
    texts.saveQuestion = "Сохранить константы в файле?";
    texts.formatError =
        "Конфигуратор не поддерживает формат полученного от КРТ сообщения CMD54. Возможно КРТ "
        "использует прошивку не совместимую с данным конфигуратором.";
    texts.subject = "констант канала";
    return texts;
}

std::array<StringGrid, cc::kGridCount> makeGrids() {
    std::array<StringGrid, cc::kGridCount> grids{StringGrid(2, 0), StringGrid(2, 0),
                                                 StringGrid(2, 0), StringGrid(2, 0)};
    for (const cc::Field& field : cc::kFields) {
        StringGrid& grid = grids.at(static_cast<std::size_t>(field.grid));
        // The grids start without rows and grow to the highest row the field table names, so the
        // table's order is free: a field in row 4 of an empty grid makes it 5 rows.
        if (grid.rowCount() <= field.row) {
            grid.setRowCount(field.row + 1);
        }
        grid.setText(0, field.row, field.caption);
    }
    for (StringGrid& grid : grids) {
        grid.setColumnWidth(0, TSensorConstForm::kCaptionColumnWidth);
        grid.setColumnWidth(1, TSensorConstForm::kValueColumnWidth);
    }
    return grids;
}

} // namespace

// The callbacks capture this and instrumentalErrors_ keeps a reference to the form, so the object
// has to stay at one address for its whole life.
TSensorConstForm::TSensorConstForm(const BlockServices& services, TableTransfer& transfer)
    : FormModel("TSensorConstForm", "Константы датчиков"), grids_(makeGrids()),
      pattern_(services, sensorTexts(),
               BlockDialog{[this] { return BlockId::Sensor(cbChannelSelector_ + 1); },
                           [this] { return cc::Region(EncodeChannelConstants()); },
                           [this](BlockId id, std::span<const std::uint8_t> region) {
                               // The selector turns before the decode because switchChannel also
                               // loads that channel's constants from the settings; decoding first
                               // would let them overwrite the answer.
                               showChannel(id.channel - 1);
                               DecodeChannelConstants(region);
                           },
                           [this] { return writeNote(); },
                           [this](const Answer& answer) { HandleCMD53Error(answer); },
                           {}}),
      extendedTable_(*this, services, transfer), instrumentalErrors_(*this, services) {
    pattern_.written = [this](BlockId id) {
        // The user may have moved to another channel while the write was under way. The marks then
        // belong to that channel's cells and must stay.
        if (id == BlockId::Sensor(cbChannelSelector_ + 1)) {
            clearEdits();
        }
    };
    OpenTarTabDialog.filter = kTableFilter;
    SaveTarTabDialog.filter = kSaveTableFilter;
}

void TSensorConstForm::run(const std::function<void()>& handler) {
    pattern_.services().guard.run(handler);
}

std::uint8_t TSensorConstForm::address() const {
    return pattern_.services().unitAddress.byte();
}

char TSensorConstForm::separator() const {
    return pattern_.services().decimalSeparator;
}

std::vector<std::string> TSensorConstForm::channelItems() const {
    std::vector<std::string> items;
    for (int channel = 1; channel <= kChannelCount; ++channel) {
        items.push_back("Канал " + std::to_string(channel));
    }
    return items;
}

std::string TSensorConstForm::valueText(std::size_t field) const {
    const cc::Field& place = cc::kFields.at(field);
    return grid(place.grid).text(1, place.row);
}

// Takes the text unchecked and as it is; what a user types goes through enterValueText instead,
// which applies the field's range.
void TSensorConstForm::setValueText(std::size_t field, std::string text) {
    const cc::Field& place = cc::kFields.at(field);
    StringGrid& target = grid(place.grid);
    target.setText(1, place.row, std::move(text));
    target.changed.notify();
}

bool TSensorConstForm::enterValueText(std::size_t field, const std::string& text) {
    const cc::Field& place = cc::kFields.at(field);
    const NumberRange range = cc::TypedRange(field);
    // A text that fits is rewritten in the column's form before it is stored, so with a comma as
    // the separator 12.1 in a field of hundredths lands as 12,10. It goes in as an edit and counts
    // as unwritten.
    if (auto shown = ShownTyped(text, range, separator())) {
        StringGrid& target = grid(place.grid);
        target.editText(1, place.row, std::move(*shown));
        target.changed.notify();
        return true;
    }
    pattern_.services().prompts.inform(
        kMessageCaption, RefusalText(place.caption, text, range, separator()), PromptIcon::Error);
    // The view still shows what was typed; the cell's own text goes back.
    grid(place.grid).changed.notify();
    return false;
}

cc::Texts TSensorConstForm::texts() const {
    cc::Texts texts;
    for (std::size_t i = 0; i < cc::kFieldCount; ++i) {
        texts[i] = valueText(i);
    }
    return texts;
}

void TSensorConstForm::setTexts(const cc::Texts& texts) {
    for (std::size_t i = 0; i < cc::kFieldCount; ++i) {
        const cc::Field& place = cc::kFields[i];
        grid(place.grid).setText(1, place.row, texts[i]);
    }
    // What a read or a load shows is what the unit or the file holds: nothing left to write.
    clearEdits();
}

bool TSensorConstForm::edited(std::size_t field) const {
    const cc::Field& place = cc::kFields.at(field);
    return grid(place.grid).edited(1, place.row);
}

// setTexts fills its cells without telling the view and relies on this call to notify the grids
// once, after the last field.
void TSensorConstForm::clearEdits() {
    for (StringGrid& each : grids_) {
        each.clearEdited();
    }
    gridsChanged();
}

bool TSensorConstForm::sensorEdited() const {
    for (const StringGrid& each : grids_) {
        if (each.anyEdited()) {
            return true;
        }
    }
    return false;
}

// The window is closed whole: the tables of the other tabs count as well.
bool TSensorConstForm::hasUnwrittenEdits() const {
    return sensorEdited() || extendedTable_.hasUnwrittenEdits() ||
           instrumentalErrors_.hasUnwrittenEdits();
}

bool TSensorConstForm::CloseQuery() {
    return MayCloseWithEdits(pattern_.services().prompts, hasUnwrittenEdits());
}

void TSensorConstForm::gridsChanged() {
    for (StringGrid& each : grids_) {
        each.changed.notify();
    }
}

void TSensorConstForm::MMConstSensClick() {
    run([this] {
        // Read before Show, so an exception over the address leaves the window closed.
        const std::uint8_t unit = address();
        Show();
        FormShow();
        LoadChannelConstantsFromSettings(unit, cbChannelSelector_ + 1);
    });
}

void TSensorConstForm::FormShow() {
    channelShown.notify(address(), cbChannelSelector_);
}

void TSensorConstForm::cbChannelSelectorChange(int index) {
    if (index < 0 || index >= kChannelCount) {
        return;
    }
    // Edits on all the tabs count here, because the extended and error tables follow the channel
    // and would lose theirs as well.
    if (index != cbChannelSelector_ &&
        !MaySwitchWithEdits(pattern_.services().prompts, hasUnwrittenEdits())) {
        changed.notify(); // the selector shows the channel that stays
        return;
    }
    switchChannel(index);
}

void TSensorConstForm::switchChannel(int index) {
    // Set before the load: should the fill callback run during it, showChannel finds the channel
    // already selected and does not switch again.
    cbChannelSelector_ = index;
    changed.notify();
    run([this] {
        const std::uint8_t unit = address();
        LoadChannelConstantsFromSettings(unit, cbChannelSelector_ + 1);
        // Sent after this form's own load and with the address taken before it, so listeners get
        // the same unit and channel the grid was loaded for.
        channelShown.notify(unit, cbChannelSelector_);
    });
}

// The grid shows no block but the selected channel's. A read answer (the user's "Чтение" or
// the read after the minimum auto-setting) names its channel, and the user may have turned
// to another one since: the answer turns the selector back before it fills the grid, and the
// extended and error tables follow as on any change. Dropping the answer instead would lose
// a read the user asked for, and after the auto-setting the only sight of the unit's new CD2;
// filling the grid under another channel would let the next "Запись" put the constants
// there. The save or reload after the read already goes to the answer's channel, so the
// grid, the file and the next write all name the same one.
void TSensorConstForm::showChannel(int index) {
    // An answer for the channel already shown triggers no reload.
    if (index >= 0 && index < kChannelCount && index != cbChannelSelector_) {
        switchChannel(index);
    }
}

void TSensorConstForm::btnWriteConstClick() {
    run([this] { pattern_.Write(); });
}

void TSensorConstForm::btnReadConstClick() {
    run([this] { pattern_.ReadFromUnit(BlockId::Sensor(cbChannelSelector_ + 1)); });
}

void TSensorConstForm::btnCheckSignaturesClick() {
    run([this] { pattern_.CheckSignature(); });
}

void TSensorConstForm::btnSetMinWlagClick() {
    minimumAutoSetRequested.notify();
}

bool TSensorConstForm::tblNetSettingsKeyPress(char key) const {
    return NumberKeyAllowed(key, separator());
}

void TSensorConstForm::tblExtendedConstTableEditCellDone(int column, int row) {
    const cc::Field& density = cc::kFields[cc::kDensityField];
    if (column != 1 || row != density.row) {
        return;
    }
    run([this] {
        // The density is taken back from the grid, so the cell must be stored before this handler
        // runs. A text that is no number throws ConversionError to the guard and leaves Kd as it
        // was.
        const double value = StrToFloat(valueText(cc::kDensityField), separator());
        const cc::Field& kd = cc::kFields[cc::kKdField];
        StringGrid& target = grid(kd.grid);
        // Kd goes in as an edit, like a typed value, so it counts as unwritten until a write or a
        // reload.
        target.editText(1, kd.row, cc::KdGridText(cc::KdByDensity(value), separator()));
        target.changed.notify();
    });
}

bool TSensorConstForm::LoadChannelConstantsFromSettings(std::uint8_t address, int channel) {
    return pattern_.Load(address, BlockId::Sensor(channel));
}

bool TSensorConstForm::SaveChannelConstantsToSettings(std::uint8_t address, int channel) {
    return pattern_.Save(address, BlockId::Sensor(channel));
}

cc::Block TSensorConstForm::EncodeChannelConstants() const {
    return cc::Encode(texts(), separator());
}

void TSensorConstForm::DecodeChannelConstants(std::span<const std::uint8_t> block) {
    // Checked before any cell changes, so a short block leaves the grid and its edit marks as they
    // were. A longer span passes.
    if (block.size() < cc::kBlockSize) {
        throw std::invalid_argument("channel constants of " + std::to_string(block.size()) +
                                    " bytes");
    }
    setTexts(cc::GridTexts(block, separator()));
}

std::uint16_t TSensorConstForm::CalcChannelConstantsSignature() const {
    const BlockId id = BlockId::Sensor(cbChannelSelector_ + 1);
    // Signs the region built from the current texts, so unwritten edits already change the result.
    return SignatureOf(id, cc::Region(EncodeChannelConstants()));
}

void TSensorConstForm::ReadChannelConstants(int channelIndex) {
    // The index counts from 0 here: 2 reads channel 3.
    pattern_.ReadFromUnit(BlockId::Sensor(channelIndex + 1));
}

std::string TSensorConstForm::writeNote() const {
    // An empty note means there is nothing to warn of; otherwise each line tells of a value that
    // will be written differently from its text.
    const auto notes = cc::BeyondFieldNotes(texts(), separator());
    if (notes.empty()) {
        return {};
    }
    std::string note = "Значения, которые не умещаются в поле, будут записаны иначе:";
    for (const std::string& line : notes) {
        note += "\n" + line;
    }
    return note;
}

void TSensorConstForm::HandleCMD53Error(const Answer& answer) {
    const BlockServices& s = pattern_.services();
    // The two data bytes are looked at independently. Data of 0x20 and 7 shows the firmware
    // message and then "7"; 0x20 alone shows the message and goes on to the engine's report; an
    // empty refusal gives the report only. Each has() check must come before the data access it
    // covers.
    if (answer.has(1) && answer.data[0] == kUnsupportedFormat) {
        s.prompts.inform(kMessageCaption,
                         "КРТ не поддерживает данный формат CMD53. Возможно КРТ использует "
                         "прошивку не совместимую с данным конфигуратором.",
                         PromptIcon::Error);
    }
    if (answer.has(2)) {
        s.prompts.inform(kMessageCaption, std::to_string(answer.data[1]), PromptIcon::Error);
        return;
    }
    // A refusal without its number still must not pass unnoticed.
    s.engine.report(ExchangeStop{StopReason::ErrorAnswer, cmd::CMD53, answer.answerByte},
                    "Запись констант канала");
}

} // namespace tl7r
