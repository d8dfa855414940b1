#pragma once

#include "core/foundation/handler_guard.h"
#include "core/platform/prompts.h"
#include "core/platform/timer.h"
#include "core/protocol/answer.h"
#include "core/protocol/exchange_engine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tl7r {

// A calibration or extended table: 352 points of two 16-bit numbers, high byte first, that
// travel in 11 pages of 32 points (CMD59 writes a page, CMD60 reads one, CMD61 signs the
// table). Tables 1..8 are the calibration tables, 11..18 the extended ones.
namespace table_pages {

inline constexpr int kPages = 11;
inline constexpr std::size_t kEntriesPerPage = 32;
inline constexpr std::size_t kEntrySize = 4;
inline constexpr std::size_t kPageSize = kEntriesPerPage * kEntrySize; // 128
inline constexpr std::size_t kEntries = kEntriesPerPage * kPages;      // 352
inline constexpr std::size_t kTableSize = kPageSize * kPages;          // 1408
// The unit takes a page into its memory after it has acknowledged it; the next one waits.
inline constexpr int kPageGapMs = 50;
// Table number and page number in front of the entries of a page, both ways.
inline constexpr std::size_t kPageHeader = 2;

struct Entry {
    std::uint16_t first = 0;  // level, humidity
    std::uint16_t second = 0; // volume, corrected humidity
    bool operator==(const Entry&) const = default;
};

// Entry i (0-based) of a stored table.
Entry EntryAt(std::span<const std::uint8_t> table, std::size_t i);
void PutEntry(std::span<std::uint8_t> table, std::size_t i, Entry entry);

// CMD59: the table number, the page number 1..11 and the page's 128 bytes.
std::vector<std::uint8_t> WriteRequestData(std::uint8_t table, int page,
                                           std::span<const std::uint8_t> region);
// CMD60: the table number and the page number.
std::vector<std::uint8_t> ReadRequestData(std::uint8_t table, int page);

// A read answer of this table: its first byte says which table the points belong to. The
// page byte after it is not looked at, nor is anything in an acknowledgement: what arrived
// is proven by the table's signature at the end of the transfer.
bool NamesTable(const Answer& answer, std::uint8_t table);
// The whole points a read answer carries after its numbers, at most a page's.
std::vector<Entry> PageEntries(const Answer& answer);
// The points as the table's bytes, for its signature.
std::vector<std::uint8_t> TableBytes(std::span<const Entry> points);
// The signature a CMD61 answer carries after the table number's place.
inline constexpr std::size_t kSignatureAnswerData = 3;
std::uint16_t SignatureIn(const Answer& answer);

} // namespace table_pages

// The controls of the dialog whose table is travelling: the progress bar, the label under
// it and the close button.
class TablePanel {
public:
    virtual ~TablePanel() = default;
    // "Запись" or "Чтение", the bar at 0.
    virtual void transferStarted(const std::string& action) = 0;
    virtual void transferAdvanced(int pages) = 0;
    // Done, failed or cancelled: the bar and label hide, the close button is back.
    virtual void transferEnded() = 0;
    // A write the unit's signature confirms: the dialog's table is the unit's.
    virtual void transferWritten() {}
};

// The one table transfer of the program, shared by the calibration tables and the extended
// tables: each page one exchange on the engine, with the engine's time-out and retries; the
// writes 50 ms apart. Every transfer ends with the table's signature (CMD61): a write tells
// whether the unit now holds what was sent, a read hands over its points only when their
// signature is the unit's, so a failed, short or garbled read changes nothing. A transfer
// never hangs: a page that fails ends it with a box naming the page, and the panel is put
// back.
class TableTransfer {
public:
    static constexpr const char* kWriteAction = "Запись";
    static constexpr const char* kReadAction = "Чтение";
    static constexpr const char* kWritten = "Таблица отправлена в БО";
    static constexpr const char* kReadDiffers =
        "Сигнатура принятой таблицы не совпадает с сигнатурой БО. Таблица не принята.";
    static constexpr const char* kReadNotVerified =
        "Таблица не принята: её сигнатуру не удалось сравнить с сигнатурой БО.";
    static constexpr const char* kBusy =
        "Передача таблицы ещё не закончена. Дождитесь её окончания.";

    struct Parts {
        Exchanges& engine;
        TimerFactory& timers;
        Prompts& prompts;
        const HandlerGuard& guard;
    };

    // Every point read, in the order they came, and the address that answered.
    using ReadDone =
        std::function<void(std::uint8_t address, const std::vector<table_pages::Entry>& points)>;

    explicit TableTransfer(Parts parts);
    ~TableTransfer();
    TableTransfer(const TableTransfer&) = delete;
    TableTransfer& operator=(const TableTransfer&) = delete;

    bool running() const { return running_; }
    // True, with a box, while a transfer runs: a second one must wait for it.
    bool RefuseWhileRunning();

    // Sends the 1408 bytes of the table to address, page by page. `subject` names the table
    // in a failure box: "Запись градуировочной таблицы канала 3". False, with a box, while
    // another transfer runs.
    bool Write(TablePanel& panel, std::uint8_t address, std::uint8_t table,
               std::span<const std::uint8_t> region, std::string subject);
    bool Read(TablePanel& panel, std::uint8_t address, std::uint8_t table, std::string subject,
              ReadDone done);
    // Signs the table as the dialog holds it: its CRC less the unit's, "Сигнатура совпадает"
    // or "Сигнатура не совпадает". One exchange, allowed beside a transfer.
    void CheckSignature(std::uint8_t table, std::uint16_t ours, std::string subject);

    // "Идёт запись градуировочной таблицы канала 3 в КРТ." while a transfer runs; empty
    // while idle.
    std::string RunningText() const;
    // Stops a running transfer through the engine without a box of its own; the dialog gets
    // nothing and its panel is put back. After a write, says which pages the unit confirmed;
    // empty otherwise.
    std::string Interrupt();

    // The user's "Отмена" while a transfer runs, through the engine's cancel. A read hands
    // nothing over, so the dialog's table and its file stay as they were. A write leaves the
    // unit with the pages it took and its old ones after them: the box says which went out
    // and offers to send the whole table again.
    void Cancel();
    static constexpr const char* kMixedTable =
        "Таблица в КРТ теперь смешанная: часть страниц новая, часть прежняя. Записать таблицу "
        "снова?";

    // Pages acknowledged during a write, and the page whose request goes out next.
    int TableSendIndex = 0;
    // The next row to fill during a read, from 1.
    int TableRowCounter = 1;
    // The next page to ask for during a read, 1..12; 12: all have come.
    std::uint8_t TablePageCounter = 1;
    // The table's CRC when asked, its difference to the unit's once answered.
    int TableSignature = 0;

    // The 50 ms after an acknowledgement ran out.
    void TimerSendNextCMD59Timer();
    Timer& TimerSendNextCMD59() { return *pageGap_; }

private:
    struct Run {
        TablePanel* panel = nullptr;
        std::uint8_t address = 0;
        std::uint8_t table = 0;
        std::string subject;
        std::vector<std::vector<std::uint8_t>> slots; // write: the eleven CMD59 requests
        std::vector<table_pages::Entry> points;       // read: what has come so far
        ReadDone done;
        std::uint16_t sent = 0; // write: the signature of the table sent
    };

    void start(Run run, const char* action);
    void SendSlot(int slot);
    void RequestTarTablePage(int page);
    void HandleCMD59Answer();
    void HandleCMD60Answer(const Answer& answer);
    void HandleCMD61Answer(std::uint16_t ours, const Answer& answer);
    // The signature that ends a transfer; `verdict` gets the unit's.
    void RequestClosingSignature(std::function<void(std::uint16_t unit)> verdict);
    void WriteVerified(std::uint16_t unit);
    void ReadVerified(std::uint16_t unit);
    void closingSignatureFailed(const ExchangeStop& stop, const std::string& what);
    void pageFailed(const ExchangeStop& stop, int page);
    void finish();

    Parts parts_;
    std::unique_ptr<Timer> pageGap_;
    bool running_ = false;
    Run run_;
    // The page exchange on the line, so that one left at the end is cancelled, not answered.
    ExchangeEngine::Id pending_ = 0;
};

} // namespace tl7r
