/*
 * Moves a table to or from the unit page by page over the exchange engine and closes with the
 * unit's signature, compared with a CRC taken here. Write and Read fill a Run and send page one;
 * after that each answer triggers the next step, with writes pausing on the pageGap_ timer between
 * pages. One Run exists at a time, and a non-empty slots list is what marks it as a write. Every
 * ending passes through finish(), which empties run_, so whatever is needed afterwards must be
 * taken out first. CheckSignature stands apart: it uses neither run_ nor pending_.
 */
#include "core/blocks/table_transfer.h"

#include "core/blocks/block_pattern.h"
#include "core/protocol/commands.h"
#include "core/protocol/interrupted_write.h"
#include "core/settings/crc16.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace tl7r {

namespace table_pages {

// Both words are stored high byte first: bytes 01 2C read as 0x012C, which is 300. Nothing checks
// the bounds, so the caller must make sure that entry i lies wholly inside the table.
Entry EntryAt(std::span<const std::uint8_t> table, std::size_t i) {
    const std::size_t at = i * kEntrySize;
    return Entry{static_cast<std::uint16_t>(table[at] << 8 | table[at + 1]),
                 static_cast<std::uint16_t>(table[at + 2] << 8 | table[at + 3])};
}

void PutEntry(std::span<std::uint8_t> table, std::size_t i, Entry entry) {
    const std::size_t at = i * kEntrySize;
    table[at] = static_cast<std::uint8_t>(entry.first >> 8);
    table[at + 1] = static_cast<std::uint8_t>(entry.first & 0xFF);
    table[at + 2] = static_cast<std::uint8_t>(entry.second >> 8);
    table[at + 3] = static_cast<std::uint8_t>(entry.second & 0xFF);
}

// Builds the request for a page counted from 1: page 1 takes the region from offset 0, page 2 from
// kPageSize. A page outside 1..kPages or a region shorter than a whole table throws, and the
// message names the page in both cases.
std::vector<std::uint8_t> WriteRequestData(std::uint8_t table, int page,
                                           std::span<const std::uint8_t> region) {
    if (page < 1 || page > kPages || region.size() < kTableSize) {
        throw std::out_of_range("table page " + std::to_string(page));
    }
    // Sized first: GCC 12 at -O2 takes an insert behind a two-byte list for an overflow.
    std::vector<std::uint8_t> data(kPageHeader + kPageSize);
    data[0] = table;
    data[1] = static_cast<std::uint8_t>(page);
    const auto bytes = region.subspan(static_cast<std::size_t>(page - 1) * kPageSize, kPageSize);
    std::copy(bytes.begin(), bytes.end(), data.begin() + kPageHeader);
    return data;
}

std::vector<std::uint8_t> ReadRequestData(std::uint8_t table, int page) {
    return {table, static_cast<std::uint8_t>(page)};
}

// The length test comes first, so an answer without data is turned down before its first byte is
// read. The page byte plays no part in the match.
bool NamesTable(const Answer& answer, std::uint8_t table) {
    return answer.has(1) && answer.data[0] == table;
}

std::vector<Entry> PageEntries(const Answer& answer) {
    std::vector<Entry> entries;
    if (!answer.has(kPageHeader)) {
        return entries;
    }
    const auto points = answer.data.subspan(kPageHeader);
    // The division drops an incomplete entry at the end: with four-byte entries, 10 bytes give 2
    // points and the last 2 bytes are ignored. Points beyond kEntriesPerPage are ignored too.
    const std::size_t count = std::min(points.size() / kEntrySize, kEntriesPerPage);
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back(EntryAt(points, i));
    }
    return entries;
}

// The inverse of EntryAt over a whole list, giving back the byte order the unit sent, so that a
// CRC over the result can be compared with the unit's signature.
std::vector<std::uint8_t> TableBytes(std::span<const Entry> points) {
    std::vector<std::uint8_t> bytes(points.size() * kEntrySize);
    for (std::size_t i = 0; i < points.size(); ++i) {
        PutEntry(bytes, i, points[i]);
    }
    return bytes;
}

// The signature follows the table number, high byte first: 1A 2B gives 0x1A2B. The length is not
// checked here; the CMD61 requests set minAnswerData for that.
std::uint16_t SignatureIn(const Answer& answer) {
    return static_cast<std::uint16_t>(answer.data[1] << 8 | answer.data[2]);
}

} // namespace table_pages

namespace tp = table_pages;

TableTransfer::TableTransfer(Parts parts) : parts_(parts), pageGap_(parts_.timers.createTimer()) {
    pageGap_->setInterval(tp::kPageGapMs);
    pageGap_->setHandler(parts_.guard.wrap([this] { TimerSendNextCMD59Timer(); }));
}

// The engine outlives this and tells its exchanges' callbacks when it closes: the page on
// the line is withdrawn first, quietly and with no panel left to put back.
TableTransfer::~TableTransfer() {
    if (running_ && pending_ != 0) {
        // With run_ emptied, the stop callback that cancel brings about reaches finish() with a
        // null panel and calls nothing on a dialog that may already be gone.
        run_ = Run{};
        parts_.engine.cancel(pending_);
    }
}

bool TableTransfer::RefuseWhileRunning() {
    if (!running_) {
        return false;
    }
    parts_.prompts.inform(kMessageCaption, kBusy, PromptIcon::Information);
    return true;
}

// The run must arrive complete: it is in place and running_ is set before the panel is called, so
// a panel asking for RunningText at that moment gets the right direction and subject.
void TableTransfer::start(Run run, const char* action) {
    run_ = std::move(run);
    running_ = true;
    run_.panel->transferStarted(action);
}

bool TableTransfer::Write(TablePanel& panel, std::uint8_t address, std::uint8_t table,
                          std::span<const std::uint8_t> region, std::string subject) {
    if (RefuseWhileRunning()) {
        return false;
    }
    Run run;
    run.panel = &panel;
    run.address = address;
    run.table = table;
    run.subject = std::move(subject);
    // The CRC and the page requests are made from the same bytes before anything is sent, so edits
    // made during the transfer change neither. The region must hold at least kTableSize bytes, as
    // first() requires.
    run.sent = CalcCrc16(region.first(tp::kTableSize));
    for (int page = 1; page <= tp::kPages; ++page) {
        run.slots.push_back(tp::WriteRequestData(table, page, region));
    }
    TableSendIndex = 0;
    start(std::move(run), kWriteAction);
    SendSlot(0);
    return true;
}

// Slots count from 0 and pages from 1, so slot 0 carries page 1. The data is copied into the
// request, and the slot stays in run_ because Cancel rebuilds the table from the slots.
void TableTransfer::SendSlot(int slot) {
    const int page = slot + 1;
    ExchangeRequest request;
    request.command = cmd::CMD59;
    request.data = run_.slots.at(static_cast<std::size_t>(slot));
    request.address = run_.address;
    request.longestAnswerData = tp::kPageHeader;
    request.what = run_.subject + ", страница " + std::to_string(page);
    request.onAnswer = [this](const Answer&) { HandleCMD59Answer(); };
    request.onStop = [this, page](const ExchangeStop& stop) { pageFailed(stop, page); };
    pending_ = parts_.engine.submit(std::move(request));
}

void TableTransfer::HandleCMD59Answer() {
    // Counts the confirmed pages and is also the index of the next slot: after page 1 is answered
    // it is 1, and the timer then sends slot 1, which is page 2. The last page goes straight to
    // the signature without a gap.
    ++TableSendIndex;
    run_.panel->transferAdvanced(TableSendIndex);
    if (TableSendIndex >= tp::kPages) {
        RequestClosingSignature([this](std::uint16_t unit) { WriteVerified(unit); });
        return;
    }
    pageGap_->start();
}

void TableTransfer::TimerSendNextCMD59Timer() {
    // Stopping the timer at once makes it fire a single time per confirmed page.
    pageGap_->stop();
    if (running_ && !run_.slots.empty()) {
        SendSlot(TableSendIndex);
    }
}

bool TableTransfer::Read(TablePanel& panel, std::uint8_t address, std::uint8_t table,
                         std::string subject, ReadDone done) {
    if (RefuseWhileRunning()) {
        return false;
    }
    Run run;
    run.panel = &panel;
    run.address = address;
    run.table = table;
    run.subject = std::move(subject);
    run.done = std::move(done);
    // Rows and pages count from 1 here, unlike TableSendIndex. TableRowCounter is therefore one
    // more than the number of points received so far.
    TableRowCounter = 1;
    TablePageCounter = 1;
    TableSendIndex = 0;
    start(std::move(run), kReadAction);
    RequestTarTablePage(TablePageCounter);
    return true;
}

void TableTransfer::RequestTarTablePage(int page) {
    ExchangeRequest request;
    request.command = cmd::CMD60;
    request.data = tp::ReadRequestData(run_.table, page);
    request.address = run_.address;
    request.minAnswerData = tp::kPageHeader;
    request.longestAnswerData = tp::kPageHeader + tp::kPageSize;
    request.matches = [table = run_.table](const Answer& answer) {
        return tp::NamesTable(answer, table);
    };
    request.what = run_.subject + ", страница " + std::to_string(page);
    request.onAnswer = [this](const Answer& answer) { HandleCMD60Answer(answer); };
    request.onStop = [this, page](const ExchangeStop& stop) { pageFailed(stop, page); };
    pending_ = parts_.engine.submit(std::move(request));
}

// The points are kept in the order they came, whatever page the answer names; a page of
// fewer points leaves the table short, which its signature then tells.
void TableTransfer::HandleCMD60Answer(const Answer& answer) {
    run_.panel->transferAdvanced(TablePageCounter);
    const auto entries = tp::PageEntries(answer);
    run_.points.insert(run_.points.end(), entries.begin(), entries.end());
    TableRowCounter += static_cast<int>(entries.size());
    ++TablePageCounter;
    if (TablePageCounter <= tp::kPages) {
        // Unlike a write, a read asks for the next page directly from the answer, with no timer
        // gap.
        RequestTarTablePage(TablePageCounter);
        return;
    }
    RequestClosingSignature([this](std::uint16_t unit) { ReadVerified(unit); });
}

void TableTransfer::RequestClosingSignature(std::function<void(std::uint16_t unit)> verdict) {
    ExchangeRequest request;
    request.command = cmd::CMD61;
    request.data = {run_.table};
    request.address = run_.address;
    request.minAnswerData = tp::kSignatureAnswerData;
    request.what = run_.subject + ", сигнатура";
    request.onAnswer = [verdict = std::move(verdict)](const Answer& answer) {
        verdict(tp::SignatureIn(answer));
    };
    // The name is copied from the request, so request.what has to be set before this line and the
    // request moved away after it.
    request.onStop = [this, what = request.what](const ExchangeStop& stop) {
        closingSignatureFailed(stop, what);
    };
    pending_ = parts_.engine.submit(std::move(request));
}

void TableTransfer::WriteVerified(std::uint16_t unit) {
    const bool matches = unit == run_.sent;
    // The panel hears of the success before finish() lets go of it, so transferWritten comes
    // before transferEnded. A mismatch skips transferWritten and shows the error verdict.
    if (matches && run_.panel != nullptr) {
        run_.panel->transferWritten();
    }
    finish();
    parts_.prompts.inform(kMessageCaption, WriteVerdictText(kWritten, matches),
                          matches ? PromptIcon::Information : PromptIcon::Error);
}

// The points go to the dialog only as the unit's table: a page lost, short or taken from
// another request would otherwise be shown and saved as if it were.
void TableTransfer::ReadVerified(std::uint16_t unit) {
    const bool matches = unit == CalcCrc16(tp::TableBytes(run_.points));
    // Taken out before finish() empties the run. By the time done is called the transfer is over,
    // so it may start another one without being refused.
    const ReadDone done = std::move(run_.done);
    const std::vector<tp::Entry> points = std::move(run_.points);
    const std::uint8_t address = run_.address;
    finish();
    if (!matches) {
        parts_.prompts.inform(kMessageCaption, kReadDiffers, PromptIcon::Error);
        return;
    }
    if (done) {
        done(address, points);
    }
}

void TableTransfer::closingSignatureFailed(const ExchangeStop& stop, const std::string& what) {
    // Read before finish(), which clears the slots; afterwards a write could no longer be told
    // from a read. The two need different texts: after a write the pages are already in the unit
    // and merely unverified, while a read's points are dropped.
    const bool writing = !run_.slots.empty();
    finish();
    if (stop.reason == StopReason::Cancelled || stop.reason == StopReason::PortLost) {
        return;
    }
    const std::string text =
        writing ? WriteNotVerifiedText(stop, what)
                : std::string(kReadNotVerified) + " " + ExchangeFailureText(stop, what);
    parts_.prompts.inform(kMessageCaption, text, PromptIcon::Error);
}

void TableTransfer::pageFailed(const ExchangeStop& stop, int page) {
    // Composed before finish() clears the subject. A cancelled or unsent page ends the transfer
    // without a report.
    const std::string what = run_.subject + ", страница " + std::to_string(page);
    finish();
    if (stop.reason != StopReason::Cancelled && stop.reason != StopReason::NotSent) {
        parts_.engine.report(stop, what);
    }
}

// Safe to call on a run that is already empty, as happens when a cancelled page reports its stop
// after Interrupt. The panel is called last, when running_ is false and run_ is clear, so it sees
// the transfer as over.
void TableTransfer::finish() {
    pageGap_->stop();
    running_ = false;
    TablePanel* panel = run_.panel;
    run_ = Run{};
    if (panel != nullptr) {
        panel->transferEnded();
    }
}

// The subject begins with the action ("Запись градуировочной таблицы канала 3"); the rest
// names the table.
std::string TableTransfer::RunningText() const {
    if (!running_) {
        return {};
    }
    const bool writing = !run_.slots.empty();
    // The trailing space is part of the prefix, so cutting it off "Запись градуировочной таблицы
    // канала 3" leaves "градуировочной таблицы канала 3". A subject that begins otherwise falls
    // back to a plain "таблицы".
    const std::string action = std::string(writing ? kWriteAction : kReadAction) + " ";
    const std::string table = run_.subject.starts_with(action) ? run_.subject.substr(action.size())
                                                               : std::string("таблицы");
    return writing ? "Идёт запись " + table + " в КРТ." : "Идёт чтение " + table + " из КРТ.";
}

// Ends the transfer without asking and returns what a broken-off write leaves in the unit; the
// text is empty for a read or when nothing runs. It is composed first because finish() clears the
// subject and the slots.
std::string TableTransfer::Interrupt() {
    if (!running_) {
        return {};
    }
    std::string left;
    if (!run_.slots.empty()) {
        std::vector<std::size_t> pages(tp::kPages);
        std::iota(pages.begin(), pages.end(), std::size_t{1});
        const auto confirmed = static_cast<std::size_t>(std::clamp(TableSendIndex, 0, tp::kPages));
        // Past the last page only the closing signature is on the line.
        const bool signing = confirmed == pages.size();
        // pending_ keeps its id after an answer, so during the gap between pages it names a
        // finished exchange; onLine tells whether a page is really under way.
        left = InterruptedWriteText(run_.subject, pages, confirmed,
                                    !signing && pending_ != 0 && parts_.engine.onLine(pending_));
        if (signing) {
            left += " Сигнатура записанной таблицы не сверена.";
        }
    }
    finish();
    // Its stop finds the transfer over already and says nothing.
    if (const ExchangeEngine::Id pending = std::exchange(pending_, 0); pending != 0) {
        parts_.engine.cancel(pending);
    }
    return left;
}

void TableTransfer::Cancel() {
    if (!running_) {
        return;
    }
    // A read changes nothing in the unit, so it is dropped without a question.
    if (run_.slots.empty()) {
        Interrupt();
        return;
    }
    // What a second write needs, taken before the run is let go: each request holds its
    // page's bytes after the table and page numbers.
    TablePanel* panel = run_.panel;
    const std::uint8_t address = run_.address;
    const std::uint8_t table = run_.table;
    std::string subject = run_.subject;
    std::vector<std::uint8_t> region;
    region.reserve(tp::kTableSize);
    // The slots are in page order, so joining their bytes past the header gives the table as it
    // was being sent, whatever the grid holds now.
    for (const auto& slot : run_.slots) {
        region.insert(region.end(), slot.begin() + tp::kPageHeader, slot.end());
    }
    const std::string left = Interrupt();
    // The answer may come after this function has returned, so the callback owns the region and
    // subject. The panel is held by pointer and must still exist then. Write starts again from
    // page 1, and is refused if another transfer has begun meanwhile.
    parts_.prompts.ask(
        kMessageCaption, left + "\n" + kMixedTable, PromptIcon::Warning,
        parts_.guard.wrapAnswer([this, panel, address, table, region = std::move(region),
                                 subject = std::move(subject)](bool again) {
            if (again) {
                Write(*panel, address, table, region, subject);
            }
        }));
}

// Does not go through RefuseWhileRunning, so it can be queued during a transfer. Ours travels in
// the callback because a second check would overwrite TableSignature before the first is answered.
void TableTransfer::CheckSignature(std::uint8_t table, std::uint16_t ours, std::string subject) {
    TableSignature = ours;
    ExchangeRequest request;
    request.command = cmd::CMD61;
    request.data = {table};
    request.minAnswerData = tp::kSignatureAnswerData;
    request.what = std::move(subject);
    request.onAnswer = [this, ours](const Answer& answer) { HandleCMD61Answer(ours, answer); };
    parts_.engine.submit(std::move(request));
}

// Each answer is compared with the CRC taken when its own request was made.
void TableTransfer::HandleCMD61Answer(std::uint16_t ours, const Answer& answer) {
    // From here the field holds the difference rather than our CRC: 0x1A2B against 0x1A2A leaves
    // 1, and equal signatures leave 0.
    TableSignature = ours - tp::SignatureIn(answer);
    if (TableSignature == 0) {
        parts_.prompts.inform(kMessageCaption, BlockPattern::kSignatureMatches,
                              PromptIcon::Information);
    } else {
        parts_.prompts.inform(kMessageCaption, BlockPattern::kSignatureDiffers, PromptIcon::Error);
    }
}

} // namespace tl7r
