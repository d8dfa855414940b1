/*
 * Keeps the unit-wide switches as check boxes and moves them to and from the unit and the settings
 * file. The form itself translates between the boxes and the flags byte; pattern_ is handed the
 * writing, reading, signature check, loading and saving, and reaches the boxes through the
 * callbacks given in the constructor. checked_ is what the boxes show, held_ the state they are
 * compared with, and CloseQuery acts on the difference.
 */
#include "core/blocks/const_bo_form.h"

#include <utility>

namespace tl7r {
namespace {

BlockTexts commonTexts() {
    BlockTexts texts;
    texts.writeQuestion = "Записать настройки в БО?";
    texts.written = "Общие настройки записаны в БО";
    texts.readQuestion = "Прочитать основные константы из БО?";
    texts.readReport = "Общие настройки прочитаны из БО";
    texts.saveQuestion = "Сохранить настройки в файле?";
    texts.formatError = "КРТ прислал неполный ответ: общие настройки (CMD66).";
    texts.subject = "общих настроек";
    texts.saveFailedBeforeWrite = [](std::uint8_t address) {
        return "Неудается сохранить общие настройки КРТ (" + std::to_string(address) + ") в файл";
    };
    return texts;
}

} // namespace

TConstBOForm::TConstBOForm(const BlockServices& services, std::function<void()> requestUnitInfo)
    : FormModel("TConstBOForm", "Константы блока обработки"),
      requestUnitInfo_(std::move(requestUnitInfo)),
      pattern_(services, commonTexts(),
               BlockDialog{[] { return BlockId::Common(); },
                           [this] { return common_block::Region(flags()); },
                           [this](BlockId, std::span<const std::uint8_t> region) {
                               setFlags(common_block::Flags(region));
                           },
                           {},
                           {},
                           {}}) {
    // After a write the boxes become the new baseline, so their edit marks go out.
    pattern_.written = [this](BlockId) {
        held_ = checked_;
        changed.notify();
    };
}

void TConstBOForm::setChecked(std::size_t option, bool on) {
    checked_.at(option) = on;
    changed.notify();
}

bool TConstBOForm::CloseQuery() {
    return MayCloseWithEdits(pattern_.services().prompts, hasUnwrittenEdits());
}

std::uint8_t TConstBOForm::flags() const {
    // Starts from zero, so bits without an option stay clear: the first and third boxes give 0x01
    // | 0x04 = 0x05.
    unsigned flags = 0;
    for (std::size_t i = 0; i < kOptionCount; ++i) {
        if (checked_[i]) {
            flags |= common_block::kOptions[i].mask;
        }
    }
    return static_cast<std::uint8_t>(flags);
}

void TConstBOForm::setFlags(std::uint8_t flags) {
    for (std::size_t i = 0; i < kOptionCount; ++i) {
        checked_[i] = (flags & common_block::kOptions[i].mask) != 0;
    }
    // Values from outside replace the baseline too; with held_ left alone, each box they changed
    // would count as an unwritten edit.
    held_ = checked_;
    changed.notify();
}

void TConstBOForm::MMConnstBOClick() {
    const std::uint8_t address = pattern_.services().unitAddress.byte();
    // The callback may be left empty, and calling an empty std::function throws.
    if (requestUnitInfo_) {
        requestUnitInfo_();
    }
    // Loading comes before Show, so the boxes are already filled when the window appears.
    LoadCommonBlockFromSettings(address);
    Show();
}

void TConstBOForm::btnWriteCommonSettingsClick() {
    pattern_.services().guard.run([this] { pattern_.Write(); });
}

void TConstBOForm::btnReadCommonSettingsClick() {
    pattern_.services().guard.run([this] { pattern_.Read(); });
}

void TConstBOForm::btnCheckSignaturesCommonSettingsClick() {
    pattern_.services().guard.run([this] { pattern_.CheckSignature(); });
}

bool TConstBOForm::LoadCommonBlockFromSettings(std::uint8_t address) {
    return pattern_.Load(address, BlockId::Common());
}

bool TConstBOForm::SaveCommonBlockToSettings(std::uint8_t address) {
    return pattern_.Save(address, BlockId::Common());
}

} // namespace tl7r
