/*
 * Compares a settings image held in a file with the one held by a unit, lists the regions that
 * differ with a check box each, and copies the checked regions either way. The unit's side comes
 * from a block signature survey or from a full page read; both end in callbacks and meet in
 * showOrTell(), which diffs file_ against unit_. The result fills differences_, rows_ and
 * fieldLines_, which share one index and are replaced together. Both buttons work from the stored
 * images, so they first make sure the file on disk still equals file_, and after copying they diff
 * again.
 */
#include "core/shell/image_diff_form.h"

#include "core/blocks/config_diff.h"
#include "core/blocks/config_fields.h"
#include "core/settings/settings_backup.h"
#include "core/settings/settings_file.h"

#include <algorithm>
#include <utility>

namespace tl7r {
namespace {

constexpr const char* kCaption = "Отличия настроек КРТ от файла";
constexpr const char* kNothingDiffers =
    "Настройки КРТ и файла с настройками совпадают: отличий не найдено.";
constexpr const char* kNothingChecked = "Не отмечено ни одной области.";
constexpr const char* kFileChanged =
    "Файл с настройками изменился после сравнения. Сравните настройки заново.";
constexpr const char* kWritten = "Отмеченные области записаны в КРТ.";
constexpr const char* kCheckSignature = "Проверить сигнатуру всех настроек КРТ?";
constexpr const char* kTaken = "Отмеченные области КРТ сохранены в файл.";
constexpr const char* kBusy = "Обмен с КРТ ещё идёт. Дождитесь его окончания.";
constexpr const char* kBackupUnchanged =
    "Резервная копия не изменяется. Чтобы взять настройки из КРТ, сравните КРТ с файлом "
    "настроек.";
constexpr const char* kRestDiffers =
    "Отличаются и байты вне блоков: прочитаны все страницы настроек КРТ.";

// "1 из 220": counted, so no Russian case agreement to get wrong.
std::string pagesOfImage(std::size_t pages) {
    return std::to_string(pages) + " из " + std::to_string(layout::kPageCount);
}

// The field lines under each region, by where each difference lies. A run of bytes no field
// names may reach past its region, so it shows under every region it touches: a region whose
// bytes differ always has a line saying what.
std::vector<std::vector<std::string>> fieldLinesOf(const std::vector<RegionDifference>& rows,
                                                   const SettingsImage& file,
                                                   const SettingsImage& unit) {
    // One entry for each row, in the same order, so a row index from the window picks its lines
    // directly.
    std::vector<std::vector<std::string>> lines(rows.size());
    std::vector<std::size_t> hidden(rows.size(), 0);
    const auto& regions = ImageRegions();
    const std::vector<bool> covered = config_fields::CoveredImage();
    for (const config_diff::FieldDifference& difference : config_diff::Diff(file, unit)) {
        // A named field is placed by its first byte alone, so last stays at its offset. Only a run
        // of unnamed bytes is stretched.
        std::size_t last = difference.offset;
        if (difference.place == config_diff::Place::Bytes) {
            // The run grows while the next byte is inside the image, belongs to no field and
            // differs. With a run starting at 100, bytes 101 and 102 unnamed and different and 103
            // equal, last ends at 102.
            while (last + 1 < file.size() && !covered[last + 1] &&
                   file[last + 1] != unit[last + 1]) {
                ++last;
            }
        }
        const std::string line = config_diff::DifferenceLine(difference);
        for (std::size_t row = 0; row < rows.size(); ++row) {
            const ImageRegion& region = regions[rows[row].region];
            // The region is half-open and the run includes last. A region at 96 of size 8 covers
            // 96 to 103, so a run from 102 to 105 is listed there and again under a region that
            // starts at 104.
            if (difference.offset >= region.offset + region.size || last < region.offset) {
                continue;
            }
            if (lines[row].size() < TImageDiffForm::kFieldLinesShown) {
                lines[row].push_back(line);
            } else {
                ++hidden[row];
            }
        }
    }
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // The counter line comes on top of the limit: 62 differences in one region give 50 lines
        // and then "… и ещё 12", 51 entries in all.
        if (hidden[row] != 0) {
            lines[row].push_back("… и ещё " + std::to_string(hidden[row]));
        }
    }
    return lines;
}

} // namespace

// The survey sends through the transfer's own exchanges. Parts holds references, so everything it
// names must outlive this window.
TImageDiffForm::TImageDiffForm(Parts parts)
    : FormModel("TImageDiffForm", kCaption), parts_(parts),
      survey_(parts.transfer.exchanges(), parts.prompts, parts.guard) {}

void TImageDiffForm::Offer(std::uint8_t address) {
    // The address is captured by value, so a yes compares the unit the question was asked about.
    parts_.prompts.ask(kMessageCaption, kFindQuestion, PromptIcon::Information,
                       parts_.guard.wrapAnswer([this, address](bool yes) {
                           if (yes) {
                               Compare(address);
                           }
                       }));
}

void TImageDiffForm::Compare(std::uint8_t address) {
    CompareWithFile(address,
                    Utf8OfPath(SettingsFileName(PathFromUtf8(parts_.settingsFolder), address)));
}

bool TImageDiffForm::busyTold() {
    // The transfer and the survey each know only their own state, so both have to be idle. A true
    // result means the box has been shown and the caller just returns.
    if (parts_.transfer.running() == WholeImageTransfer::Direction::None && !survey_.running()) {
        return false;
    }
    parts_.prompts.inform(kMessageCaption, kBusy, PromptIcon::Information);
    return true;
}

void TImageDiffForm::CompareWithFile(std::uint8_t address, const std::string& file) {
    if (busyTold()) {
        return;
    }
    // The list shown is of the comparison before, perhaps with another file: its buttons
    // must not act on the file this one reads.
    Hide();
    address_ = address;
    // The two paths are compared as normalised text, without looking at the disk: "sets/./a"
    // equals "sets/a", but a relative spelling of an absolute path counts as a chosen file.
    const std::filesystem::path chosen = PathFromUtf8(file);
    const std::filesystem::path own =
        SettingsFileName(PathFromUtf8(parts_.settingsFolder), address);
    // The unit's own file, however it is named, keeps following the unit that answers.
    chosenFile_ =
        chosen.lexically_normal() == own.lexically_normal() ? std::filesystem::path() : chosen;
    // The file is read before the unit is asked, so one that cannot be read costs no exchange.
    // address_ and chosenFile_ must be set by now, because they decide which file is read.
    if (!readFile()) {
        return;
    }
    survey_.Start(file_, [this](const BlockSurvey::Result& result) { surveyed(result); });
}

void TImageDiffForm::surveyed(const BlockSurvey::Result& result) {
    address_ = result.address;
    if (!result.wholeMatches) {
        // Something no block signs differs as well: only the pages tell what.
        findAll(address_);
        // findAll() leaves note_ alone, so this text is still there when the list appears. Find()
        // would clear it.
        note_ = kRestDiffers;
        return;
    }
    unit_ = result.unit;
    note_ = "Сверено по сигнатурам блоков: прочитано блоков " + std::to_string(result.read.size()) +
            " из " + std::to_string(result.signed_) + ".";
    showOrTell();
}

void TImageDiffForm::Find(std::uint8_t address) {
    note_.clear();
    findAll(address);
}

void TImageDiffForm::findAll(std::uint8_t address) {
    address_ = address;
    // The unit that sent the image is the one whose file it is compared with.
    parts_.transfer.ReadUnitImage([this](std::uint8_t answered, const SettingsImage& unit) {
        // Must come before compare(): with no chosen file, readFile() picks the file by address_.
        address_ = answered;
        parts_.guard.run([&] { compare(unit); });
    });
}

void TImageDiffForm::compare(const SettingsImage& unit) {
    unit_ = unit;
    // The file is read again once the unit's pages are in, so the diff uses what it holds at that
    // moment.
    if (readFile()) {
        showOrTell();
    }
}

std::filesystem::path TImageDiffForm::file() const {
    // Worked out on each call, so the unit's own file changes with address_ while a chosen one
    // stays fixed.
    return chosenFile_.empty() ? SettingsFileName(PathFromUtf8(parts_.settingsFolder), address_)
                               : chosenFile_;
}

bool TImageDiffForm::readFile() {
    return readFileInto(file_);
}

// Every failure is told: the unit's own file as its reads always tell it, a chosen one with
// its name and the reason.
bool TImageDiffForm::readFileInto(SettingsImage& image) {
    if (!chosenFile_.empty()) {
        const SettingsFileResult read = ReadWholeSettingsFile(chosenFile_, image);
        if (!read) {
            parts_.prompts.inform(kMessageCaption, ChosenSettingsFileMessage(read),
                                  PromptIcon::Error);
        }
        return read.ok();
    }
    const SettingsFileResult read =
        ReadWholeSettingsFile(PathFromUtf8(parts_.settingsFolder), address_, image);
    if (!InformSettingsFileResult(parts_.prompts, read)) {
        // A failure that has no message of its own gets the general text, so the user is not left
        // without a reason for the missing list.
        if (SettingsFileMessage(read).empty()) {
            parts_.prompts.inform(kMessageCaption, kCannotReadSettingsFile, PromptIcon::Error);
        }
        return false;
    }
    return true;
}

void TImageDiffForm::showOrTell() {
    std::vector<RegionDifference> differences = DiffImages(file_, unit_);
    if (differences.empty()) {
        Hide();
        parts_.prompts.inform(kMessageCaption,
                              std::string(kNothingDiffers) + "\n" + Utf8OfPath(file()),
                              PromptIcon::Information);
        return;
    }
    show(std::move(differences));
    Show();
}

// Rebuilds the lists without making the window visible; showOrTell() does that. Every row starts
// checked again, whatever was ticked before the refresh.
void TImageDiffForm::show(std::vector<RegionDifference> differences) {
    // Several files may be compared in turn: the window says which one it lists.
    setCaption(std::string(kCaption) + " " + Utf8OfPath(file().filename()));
    differences_ = std::move(differences);
    rows_.clear();
    for (const RegionDifference& difference : differences_) {
        rows_.push_back({DifferenceLine(difference), true});
    }
    // Uses the member, since the argument has been moved from. The notification comes last so that
    // listeners find all three lists in step.
    fieldLines_ = fieldLinesOf(differences_, file_, unit_);
    changed.notify();
}

const std::vector<std::string>& TImageDiffForm::fieldLines(std::size_t row) const {
    // Static, so the reference returned for a row out of range stays valid after the call.
    static const std::vector<std::string> none;
    return row < fieldLines_.size() ? fieldLines_[row] : none;
}

void TImageDiffForm::setChecked(std::size_t row, bool checked) {
    // Setting a box to the state it already has notifies nobody, so a view that writes the value
    // back while redrawing does not start another round.
    if (row < rows_.size() && rows_[row].checked != checked) {
        rows_[row].checked = checked;
        changed.notify();
    }
}

std::string TImageDiffForm::summary() const {
    const std::string compared = "Файл: " + Utf8OfPath(file()) + "\n";
    if (differences_.empty()) {
        return compared + "Отличий нет.";
    }
    // The region count covers all rows, the page count only the checked ones: unticking a row can
    // lower the second but not the first.
    return compared + "Отличающихся областей: " + std::to_string(differences_.size()) +
           ". Страниц к записи в КРТ: " + pagesOfImage(PagesOf(checkedDifferences()).size()) + ".";
}

std::vector<RegionDifference> TImageDiffForm::checkedDifferences() const {
    std::vector<RegionDifference> checked;
    for (std::size_t i = 0; i < rows_.size() && i < differences_.size(); ++i) {
        if (rows_[i].checked) {
            checked.push_back(differences_[i]);
        }
    }
    return checked;
}

bool TImageDiffForm::fileUnchanged() {
    // Read into a local image so that file_ keeps what was compared. The whole image is checked,
    // so a change in an unchecked or unlisted region also stops the copy.
    SettingsImage now{};
    if (!readFileInto(now)) {
        return false;
    }
    if (now != file_) {
        parts_.prompts.inform(kMessageCaption, kFileChanged, PromptIcon::Error);
        return false;
    }
    return true;
}

void TImageDiffForm::btnWriteToUnitClick() {
    if (busyTold()) {
        return;
    }
    const std::vector<RegionDifference> chosen = checkedDifferences();
    if (chosen.empty()) {
        parts_.prompts.inform(kMessageCaption, kNothingChecked, PromptIcon::Information);
        return;
    }
    const std::vector<std::size_t> pages = PagesOf(chosen);
    const std::string question = "Записать в КРТ отмеченные области из файла?\nСтраниц к записи: " +
                                 pagesOfImage(pages.size()) + ".";
    parts_.prompts.ask(kMessageCaption, question, PromptIcon::Information,
                       parts_.guard.wrapAnswer([this, chosen, pages](bool yes) {
                           // The file is checked after the answer because the question may stay
                           // open for long. A no skips the check and its boxes.
                           if (!yes || !fileUnchanged()) {
                               return;
                           }
                           parts_.transfer.WritePages(file_, pages, [this, chosen] {
                               parts_.guard.run([&] { written(chosen); });
                           });
                       }));
}

void TImageDiffForm::written(const std::vector<RegionDifference>& sent) {
    const auto& regions = ImageRegions();
    for (const RegionDifference& difference : sent) {
        const ImageRegion& region = regions[difference.region];
        // unit_ is brought up to date from file_ without reading the unit again. A region at 256
        // of size 16 replaces bytes 256 to 271.
        const auto from = file_.begin() + static_cast<std::ptrdiff_t>(region.offset);
        std::copy(from, from + static_cast<std::ptrdiff_t>(region.size),
                  unit_.begin() + static_cast<std::ptrdiff_t>(region.offset));
    }
    show(DiffImages(file_, unit_));
    parts_.prompts.inform(kMessageCaption, kWritten, PromptIcon::Information);
    // Proof from the unit itself, not from what was sent.
    parts_.prompts.ask(kMessageCaption, kCheckSignature, PromptIcon::Information,
                       parts_.guard.wrapAnswer([this](bool yes) {
                           if (yes) {
                               parts_.transfer.mmSignaturesAllSettingsClick();
                           }
                       }));
}

// Needs no exchange with the unit: the bytes come from unit_, as the last comparison left it.
void TImageDiffForm::btnTakeFromUnitClick() {
    if (busyTold()) {
        return;
    }
    const std::vector<RegionDifference> chosen = checkedDifferences();
    if (chosen.empty()) {
        parts_.prompts.inform(kMessageCaption, kNothingChecked, PromptIcon::Information);
        return;
    }
    // A copy kept from before must keep saying what the file held then; the unit's bytes go
    // into the settings file itself, not into one of its backups.
    if (!chosenFile_.empty() &&
        IsSettingsBackupOf(SettingsFileName(PathFromUtf8(parts_.settingsFolder), address_),
                           chosenFile_)) {
        parts_.prompts.inform(kMessageCaption, kBackupUnchanged, PromptIcon::Error);
        return;
    }
    // The whole image is written back below, so saving over a file changed since the comparison
    // would lose that change.
    if (!fileUnchanged()) {
        return;
    }
    // Built in a copy, so a failed save leaves file_ equal to what was compared.
    SettingsImage merged = file_;
    const auto& regions = ImageRegions();
    for (const RegionDifference& difference : chosen) {
        const ImageRegion& region = regions[difference.region];
        const auto from = unit_.begin() + static_cast<std::ptrdiff_t>(region.offset);
        std::copy(from, from + static_cast<std::ptrdiff_t>(region.size),
                  merged.begin() + static_cast<std::ptrdiff_t>(region.offset));
    }
    const SettingsFileResult saved =
        chosenFile_.empty() ? WriteWholeSettingsFile(PathFromUtf8(parts_.settingsFolder), address_,
                                                     merged, parts_.clock.now())
                            : WriteWholeSettingsFile(chosenFile_, merged, parts_.clock.now());
    if (!InformSettingsFileResult(parts_.prompts, saved)) {
        return;
    }
    // Only after a successful save. file_ must match the disk again, or fileUnchanged() would
    // refuse the next button press.
    file_ = merged;
    show(DiffImages(file_, unit_));
    parts_.prompts.inform(kMessageCaption, std::string(kTaken) + "\n" + Utf8OfPath(saved.file),
                          PromptIcon::Information);
}

} // namespace tl7r
