#pragma once

#include "core/foundation/form_model.h"
#include "core/foundation/handler_guard.h"
#include "core/link/unit_address.h"
#include "core/platform/clock.h"
#include "core/platform/prompts.h"
#include "core/protocol/exchange_engine.h"
#include "core/settings/whole_image_transfer.h"
#include "core/util/signal.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tl7r {

// How one file stands against the unit's signature of its whole image.
enum class BackupMatch {
    NotChecked,
    Matches,
    Differs,
    // Not one whole image (not 28160 bytes, or not to be read): it matches nothing.
    Unreadable,
};

// The file's standing against a signature the unit gave for its whole image.
BackupMatch MatchUnitSignature(const std::filesystem::path& file, std::uint16_t unitSignature);

// "15.12.2026 14:19:00", and " (2)" after it for the second copy within one second.
std::string BackupTimeText(const LocalDateTime& time, int sequence = 1);

// "Резервные копии настроек": the copies kept of the settings file of the status-bar address,
// newest first under the file itself, each against the unit's signature once asked, and what
// can be done with one: compare it with the unit, put it back as the settings file, or write
// it into the unit whole.
class TfrmSettingsBackups : public FormModel {
public:
    static constexpr const char* kCaption = "Резервные копии настроек";
    static constexpr const char* kCurrentFile = "Текущий файл настроек";
    static constexpr const char* kCheckWhat = "Сверка резервных копий с КРТ";

    struct Parts {
        WholeImageTransfer& transfer;
        const UnitAddress& unitAddress;
        Prompts& prompts;
        const std::string& settingsFolder;
        Clock& clock;
        const HandlerGuard& guard;
    };

    struct Row {
        std::filesystem::path path;
        // The file itself rather than one of its copies.
        bool current = false;
        std::string time;
        std::string size;
        std::string file;
        BackupMatch match = BackupMatch::NotChecked;
        std::string matchText;
    };

    explicit TfrmSettingsBackups(Parts parts);
    ~TfrmSettingsBackups() override;
    TfrmSettingsBackups(const TfrmSettingsBackups&) = delete;
    TfrmSettingsBackups& operator=(const TfrmSettingsBackups&) = delete;

    // The menu item: the list of the status-bar address, and the window shows.
    void MMSettingsBackupsClick();
    // Reads the folder again; the selection stays on the same file where it still is.
    void Refresh();
    void selectRow(int row);

    // One signature request; each row is marked when it comes.
    void btnCheckClick();
    // A copy to set beside the unit's settings: compareRequested.
    void btnCompareClick();
    // The chosen copy becomes the settings file, the file before it kept as a copy first.
    void btnRestoreClick();
    // The chosen copy's 220 pages into the unit.
    void btnWriteToUnitClick();
    void btnCloseClick() { Hide(); }

    const std::vector<Row>& rows() const { return rows_; }
    int selectedRow() const { return selected_; }
    // The address the list is of; nothing while the status bar holds no number.
    std::optional<std::uint8_t> address() const { return address_; }
    // Where the copies are and what the last signature request found.
    std::string summary() const;
    bool checking() const { return checking_ != 0; }
    bool canCompare() const { return selectedFile() != nullptr; }
    // Only a copy can be put back or sent; the file itself goes by "Записать все настройки".
    bool canRestore() const { return selectedFile() != nullptr && !selectedFile()->current; }
    bool canWriteToUnit() const { return canRestore(); }

    // The unit at address and the file at path are to be compared.
    Signal<std::uint8_t, const std::string&> compareRequested;

private:
    const Row* selectedFile() const;
    void list(std::optional<std::uint8_t> address);
    void mark();
    void signatureCame(std::uint8_t address, std::uint16_t signature);
    // False, after an error box, when the chosen copy is not one whole image.
    bool chosenIsWhole(const Row& row);
    void restore(const std::filesystem::path& file, const Row& copy);

    Parts parts_;
    std::optional<std::uint8_t> address_;
    std::vector<Row> rows_;
    int selected_ = -1;
    std::optional<std::uint16_t> unitSignature_;
    std::string checkedAt_;
    ExchangeEngine::Id checking_ = 0;
};

} // namespace tl7r
