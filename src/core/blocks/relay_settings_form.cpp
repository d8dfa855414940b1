/*
 * Keeps the relay codes as text in a grid and hands BlockPattern the callbacks that turn the grid
 * into the stored block and back. The read, write and signature buttons run through the guard and
 * leave the exchange to the pattern; a read or a load comes back through DecodeRelaySettings. The
 * grid's edit marks are the record of unwritten choices: setCellText sets them, and a decode, a
 * completed write or a cancel clears them.
 */
#include "core/blocks/relay_settings_form.h"

#include "core/settings/crc16.h"

#include <algorithm>

namespace tl7r {
namespace {

namespace rc = relay_codes;

BlockTexts relayTexts() {
    BlockTexts texts;
    texts.writeQuestion = "Записать настройки РЕЛЕ в БО?";
    texts.written = "Настройки выходов РЕЛЕ записаны в БО";
    texts.readQuestion = "Прочитать настройки РЕЛЕ из БО?";
    texts.readReport = "Настройки выходов РЕЛЕ прочитаны из БО";
    texts.saveQuestion = "Сохранить настройки в файле?";
    texts.formatError = "КРТ прислал неполный ответ: настройки выходов РЕЛЕ (CMD69).";
    texts.subject = "настроек выходов РЕЛЕ";
    return texts;
}

StringGrid makeGrid() {
    StringGrid grid(4, TRelaySettingsForm::kRelays + 1);
    grid.setText(0, 0, "РЕЛЕ");
    grid.setText(1, 0, "Описание");
    grid.setText(TRelaySettingsForm::kPurposeColumn, 0, "Назанчение");
    grid.setText(TRelaySettingsForm::kStateColumn, 0, "Активное состояние");
    for (int row = 1; row <= TRelaySettingsForm::kRelays; ++row) {
        grid.setText(0, row, "#" + std::to_string(row));
    }
    return grid;
}

} // namespace

TRelaySettingsForm::TRelaySettingsForm(const BlockServices& services)
    : FormModel("TRelaySettingsForm", "Настройка РЕЛЕ"), grid_(makeGrid()),
      pattern_(
          services, relayTexts(),
          BlockDialog{[] {
                          return BlockId{BlockKind::Relays, 0};
                      },
                      [this] { return rc::Region(EncodeRelaySettings()); },
                      [this](BlockId, std::span<const std::uint8_t> region) {
                          // Only the leading codes matter; the rest of the region is filler.
                          // first() needs a region of at least kRelayCount bytes.
                          DecodeRelaySettings(region.first(kRelayCount));
                      },
                      {},
                      {},
                      [this](BlockId, const Answer& answer) { return regionFromAnswer(answer); }}) {
    // Without the cleared marks CloseQuery would go on asking about choices the unit already
    // holds.
    pattern_.written = [this](BlockId) {
        grid_.clearEdited();
        grid_.changed.notify();
    };
}

bool TRelaySettingsForm::CloseQuery() {
    return MayCloseWithEdits(pattern_.services().prompts, hasUnwrittenEdits());
}

void TRelaySettingsForm::run(const std::function<void()>& handler) {
    pattern_.services().guard.run(handler);
}

std::vector<std::string> TRelaySettingsForm::RelaySettingsGridGetEditorType(int column,
                                                                            int row) const {
    if (row < 1 || row > kRelays) {
        return {};
    }
    if (column == kPurposeColumn) {
        const auto& purposes = rc::Purposes();
        return {purposes.begin(), purposes.end()};
    }
    if (column == kStateColumn) {
        return {rc::kStates.begin(), rc::kStates.end()};
    }
    return {};
}

// The offered list doubles as the check, so headings, fixed columns and rows outside 1..kRelays,
// which offer nothing, refuse every text. A purpose shown as a hexadecimal value can be replaced
// by an entry but not entered again.
bool TRelaySettingsForm::setCellText(int column, int row, const std::string& text) {
    const auto entries = RelaySettingsGridGetEditorType(column, row);
    if (std::find(entries.begin(), entries.end(), text) == entries.end()) {
        return false;
    }
    grid_.editText(column, row, text);
    grid_.changed.notify();
    return true;
}

// A short answer fills the relays it carries; the others keep what the dialog shows.
std::optional<std::vector<std::uint8_t>>
TRelaySettingsForm::regionFromAnswer(const Answer& answer) const {
    std::vector<std::uint8_t> codes = EncodeRelaySettings();
    // An answer of three bytes replaces relays 1 to 3, and the others keep the codes just encoded
    // from the grid. The minimum also stops a longer answer from running past the end of codes.
    const std::size_t carried = std::min(answer.data.size(), kRelayCount);
    std::copy_n(answer.data.begin(), carried, codes.begin());
    return rc::Region(codes);
}

void TRelaySettingsForm::MMRelaySettingsClick() {
    run([this] {
        // Loading comes first, so an exception in it skips Show and the window does not open.
        LoadRelaySettingsFromSettings(pattern_.services().unitAddress.byte());
        Show();
    });
}

void TRelaySettingsForm::btnWriteRelaySettingsClick() {
    focusReset.notify();
    run([this] { pattern_.Write(); });
}

void TRelaySettingsForm::btnReadRelaySettingsClick() {
    focusReset.notify();
    run([this] { pattern_.Read(); });
}

void TRelaySettingsForm::btnReadSignaturesRelaySettingsClick() {
    focusReset.notify();
    run([this] { pattern_.CheckSignature(); });
}

void TRelaySettingsForm::btnCancelClick() {
    focusReset.notify();
    // Asked while the edit marks still stand, since they decide whether there is anything to ask.
    // The cells blanked afterwards would encode as unused relays; the next opening loads the
    // settings again.
    if (!CloseQuery()) {
        return;
    }
    grid_.clearEdited();
    for (int row = 1; row <= kRelays; ++row) {
        grid_.setText(kPurposeColumn, row, "");
        grid_.setText(kStateColumn, row, "");
    }
    grid_.changed.notify();
    Hide();
}

void TRelaySettingsForm::DecodeRelaySettings(std::span<const std::uint8_t> codes) {
    // Byte i belongs to row i + 1. A span shorter than kRelayCount leaves the later rows as they
    // were.
    const std::size_t count = std::min(codes.size(), kRelayCount);
    for (std::size_t i = 0; i < count; ++i) {
        const int row = static_cast<int>(i) + 1;
        grid_.setText(kPurposeColumn, row, rc::PurposeText(codes[i]));
        grid_.setText(kStateColumn, row, rc::StateText(codes[i]));
    }
    grid_.clearEdited();
    grid_.changed.notify();
}

// Gives exactly kRelays codes, which regionFromAnswer relies on when it overwrites the front.
std::vector<std::uint8_t> TRelaySettingsForm::EncodeRelaySettings() const {
    std::vector<std::uint8_t> codes;
    for (int row = 1; row <= kRelays; ++row) {
        codes.push_back(rc::Code(grid_.text(kPurposeColumn, row), grid_.text(kStateColumn, row)));
    }
    return codes;
}

bool TRelaySettingsForm::SaveRelaySettingsToSettings(std::uint8_t address) {
    return pattern_.Save(address, BlockId{BlockKind::Relays, 0});
}

bool TRelaySettingsForm::LoadRelaySettingsFromSettings(std::uint8_t address) {
    return pattern_.Load(address, BlockId{BlockKind::Relays, 0});
}

std::uint16_t TRelaySettingsForm::CalcRelaySettingsSignature() const {
    // The CRC runs over the codes alone, without the filler that Region adds.
    return CalcCrc16(EncodeRelaySettings());
}

} // namespace tl7r
