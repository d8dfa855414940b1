#pragma once

#include "core/blocks/block_catalogue.h"
#include "core/foundation/handler_guard.h"
#include "core/link/unit_address.h"
#include "core/platform/clock.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/prompts.h"
#include "core/platform/timer.h"
#include "core/protocol/answer.h"
#include "core/protocol/exchange_engine.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tl7r {

// What the block windows take from the rest of the program.
struct BlockServices {
    Exchanges& engine;
    Prompts& prompts;
    const UnitAddress& unitAddress;
    const std::string& settingsFolder;
    const HandlerGuard& guard;
    TimerFactory& timers;
    Clock& clock;
    char decimalSeparator = '.';
    // For the text files of the tables.
    FileDialogs* fileDialogs = nullptr;
};

// The words one block uses in the pattern.
struct BlockTexts {
    std::string writeQuestion;
    std::string written;
    // Empty: the read goes out without asking.
    std::string readQuestion;
    std::string readReport;
    std::string saveQuestion;
    // A read answer that is not of the block's format.
    std::string formatError;
    // How failure boxes name the block: "общих настроек", "констант канала".
    std::string subject;
    // Set: a save that fails before a write stops the write with this box.
    std::function<std::string(std::uint8_t address)> saveFailedBeforeWrite;
};

// What the pattern needs of the dialog that shows the block.
struct BlockDialog {
    // The block the dialog holds now.
    std::function<BlockId()> shown;
    // The block's region as the dialog holds it; throws ConversionError for a field that
    // is no number, before anything is saved, sent or stored.
    std::function<std::vector<std::uint8_t>()> encode;
    // Shows a stored region.
    std::function<void(BlockId, std::span<const std::uint8_t>)> decode;
    // Added to the write question, e.g. values that will not be stored as typed.
    std::function<std::string()> writeNote;
    // Set: the reaction to the unit's refusal of the write, which carries its reason.
    std::function<void(const Answer&)> refused;
    // Set: the region a read answer stands for, in place of the catalogue's, for a dialog
    // that takes what a short answer carries and keeps its own values for the rest.
    std::function<std::optional<std::vector<std::uint8_t>>(BlockId, const Answer&)> fromAnswer;
};

// How the signature that ends a transfer is told, the same in every window and in the
// command-line tool: the unit's confirmation proves only that an answer came, the block's
// signature that the block arrived.
inline constexpr const char* kClosingSignatureMatches = "сигнатура совпадает";
inline constexpr const char* kClosingSignatureDiffers = "сигнатура не совпадает";
inline constexpr const char* kWriteNotVerified = "Запись отправлена в БО, но не проверена.";
// "Запись констант канала завершена, сигнатура совпадает"
std::string WriteVerdictText(const std::string& written, bool signatureMatches);
// The signature exchange after a write failed: what was sent is not known to be there.
std::string WriteNotVerifiedText(const ExchangeStop& stop, const std::string& what);

// Cells and switches the user changed stay marked until the unit holds them (a write its
// signature confirms) or the window shows the unit's or the file's block again; a window
// that still has such edits asks before it closes.
inline constexpr const char* kCloseWithEditsQuestion = "Изменения не записаны в КРТ. Закрыть окно?";
// True when the window may close: nothing unwritten, or the user lets it go.
bool MayCloseWithEdits(Prompts& prompts, bool unwrittenEdits);
// A window of one channel shows another channel's block from the file in place of the edits.
inline constexpr const char* kSwitchWithEditsQuestion =
    "Изменения не записаны в КРТ. Перейти к другому каналу?";
bool MaySwitchWithEdits(Prompts& prompts, bool unwrittenEdits);

// Every block window works its block the same way, here:
// - write: the question, the save into the settings file of the unit address, the
//   request, the unit's confirmation, and the block's signature read back from the unit
//   and compared with what was sent;
// - read: the unit's block shown in the dialog and reported, then the question whether to
//   save it; Yes stores it in the settings file of the address that answered, No shows
//   that file's block again;
// - signature: the CRC-16 of the dialog's block minus the unit's, "Сигнатура совпадает"
//   or "Сигнатура не совпадает".
// Requests go through the exchange engine; a request that fails is told by the engine.
class BlockPattern {
public:
    static constexpr const char* kSignatureMatches = "Сигнатура совпадает";
    static constexpr const char* kSignatureDiffers = "Сигнатура не совпадает";

    BlockPattern(const BlockServices& services, BlockTexts texts, BlockDialog dialog);

    const BlockServices& services() const { return services_; }

    // The settings file of an address, through the dialog.
    bool Load(std::uint8_t address, BlockId id);
    bool Save(std::uint8_t address, BlockId id);
    // A region as it was taken, e.g. what the unit sent, whatever the dialog shows now.
    bool SaveRegion(std::uint8_t address, BlockId id, std::span<const std::uint8_t> region);

    void Write();
    void Read();
    // Without the read question: for reads the program starts itself.
    void ReadFromUnit(BlockId id);
    void CheckSignature();

    // The block's signature field: the CRC of the dialog's block when asked, the
    // difference to the unit's once it has answered.
    int signature() const { return signature_; }

    // Told once the unit's signature shows a write arrived whole.
    std::function<void(BlockId)> written;

private:
    void HandleWriteAnswer(BlockId id, std::uint8_t address,
                           const std::vector<std::uint8_t>& region);
    void HandleWriteSignature(BlockId id, const std::vector<std::uint8_t>& region,
                              const Answer& answer);
    bool stillShows(BlockId id, const std::vector<std::uint8_t>& region) const;
    void HandleReadAnswer(BlockId id, const Answer& answer);
    void HandleSignatureAnswer(BlockId id, std::uint16_t ours, const Answer& answer);
    std::string what(const char* operation, BlockId id) const;

    BlockTexts texts_;
    BlockDialog dialog_;
    BlockServices services_;
    int signature_ = 0;
};

} // namespace tl7r
