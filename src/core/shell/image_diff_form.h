#pragma once

#include "core/foundation/form_model.h"
#include "core/foundation/handler_guard.h"
#include "core/platform/clock.h"
#include "core/platform/prompts.h"
#include "core/settings/image_regions.h"
#include "core/settings/whole_image_transfer.h"
#include "core/shell/block_survey.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tl7r {

// Where the unit's settings and the settings file part: offered when the signatures of the
// whole image disagree. It asks the unit for the signature of every block and reads only the
// blocks that differ (the whole image page by page only when bytes outside the blocks differ
// too), lists the regions that differ
// with their byte counts and, under each, what differs field by field, and puts the checked
// ones right either way: the file's pages into the unit (only the pages that differ), or the
// unit's bytes into the file (after a backup).
class TImageDiffForm : public FormModel {
public:
    static constexpr const char* kFindQuestion = "Найти, какие блоки отличаются?";
    // Which side of a field line is which: the file's value on the left, as it goes to the
    // unit when the region is written.
    static constexpr const char* kSides = "Значения полей: файл → КРТ";
    // A whole changed table would bury the other regions; its check box still covers it all.
    static constexpr std::size_t kFieldLinesShown = 50;

    struct Parts {
        WholeImageTransfer& transfer;
        Prompts& prompts;
        const std::string& settingsFolder;
        Clock& clock;
        const HandlerGuard& guard;
    };

    struct Row {
        std::string text; // "Константы канала 3: 1 байт"
        bool checked = true;
    };

    explicit TImageDiffForm(Parts parts);

    // Asks whether to look for the differences with the unit at address.
    void Offer(std::uint8_t address);
    // Compares the unit with the settings file of address block by block: the signatures
    // first, then only the blocks that differ; the whole image only when the rest differs.
    void Compare(std::uint8_t address);
    // The same against any settings file (UTF-8 name): the window names it, "Взять из КРТ в
    // файл" puts the unit's bytes into it after a backup, "Записать в КРТ" sends its pages.
    // Only the unit's own file of address is made with the default image when missing; any
    // other must be there and hold one whole image, or it is refused with a box saying why.
    void CompareWithFile(std::uint8_t address, const std::string& file);
    // Reads the unit's whole image and compares it with the settings file of address.
    void Find(std::uint8_t address);

    const std::vector<Row>& rows() const { return rows_; }
    // What differs in the region of row, one line a field ("Константы канала 3 / Kd: 0.805 →
    // 0.818", the file's value first), at most kFieldLinesShown and then "… и ещё 12".
    const std::vector<std::string>& fieldLines(std::size_t row) const;
    void setChecked(std::size_t row, bool checked);
    // "Отличаются 2 области, страниц к записи: 2".
    std::string summary() const;
    std::uint8_t address() const { return address_; }
    // The settings file compared with.
    std::filesystem::path file() const;
    // How the unit's side was found: "Сверено по сигнатурам блоков: …"; empty after a
    // whole-image read asked for as such.
    const std::string& note() const { return note_; }

    // While a comparison or a transfer is on the line, told without a box that waits.
    bool busyTold();

    void btnWriteToUnitClick();
    void btnTakeFromUnitClick();
    void btnCloseClick() { Hide(); }

private:
    void compare(const SettingsImage& unit);
    bool readFile();
    bool readFileInto(SettingsImage& image);
    void surveyed(const BlockSurvey::Result& result);
    void findAll(std::uint8_t address);
    void showOrTell();
    // True when the file still holds what was compared; tells the user otherwise.
    bool fileUnchanged();
    std::vector<RegionDifference> checkedDifferences() const;
    void show(std::vector<RegionDifference> differences);
    void written(const std::vector<RegionDifference>& sent);

    Parts parts_;
    std::uint8_t address_ = 0;
    // Empty for the unit's own file, which follows the address that answered.
    std::filesystem::path chosenFile_;
    SettingsImage unit_{};
    SettingsImage file_{};
    std::vector<RegionDifference> differences_;
    std::vector<Row> rows_;
    std::vector<std::vector<std::string>> fieldLines_;
    std::string note_;
    BlockSurvey survey_;
};

} // namespace tl7r
