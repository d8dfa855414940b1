/*
 * Runs the survey as a chain of exchanges in which the answer to one submits the next, so a single
 * exchange_ id is enough to cancel it. The chain goes from askSignature through readNext and
 * blockRead to askWhole and end. next_ walks blocks_ twice, first to collect unitSignatures_, then
 * to compare them with the image. A stop, or a read that fails its check, breaks the chain, and
 * done_ then does not run.
 */
#include "core/shell/block_survey.h"

#include "core/blocks/table_transfer.h"
#include "core/protocol/commands.h"
#include "core/settings/crc16.h"
#include "core/settings/whole_image_transfer.h"

#include <algorithm>
#include <utility>

namespace tl7r {
namespace {

constexpr const char* kWholeSignatureWhat = "Сигнатура всех настроек КРТ";

} // namespace

BlockSurvey::BlockSurvey(Exchanges& engine, Prompts& prompts, const HandlerGuard& guard)
    : engine_(engine), prompts_(prompts), guard_(guard) {}

BlockSurvey::~BlockSurvey() {
    Cancel();
}

void BlockSurvey::Cancel() {
    running_ = false;
    done_ = nullptr;
    // The state is cleared before the engine is called, so an onStop coming from this cancel finds
    // running_ false and reports nothing.
    if (const ExchangeEngine::Id exchange = std::exchange(exchange_, 0); exchange != 0) {
        engine_.cancel(exchange);
    }
}

bool BlockSurvey::Start(const SettingsImage& file, Done done) {
    if (running_) {
        return false;
    }
    running_ = true;
    done_ = std::move(done);
    result_ = Result{};
    // Blocks with equal signatures are not read: the file's bytes stand for the unit's there, and
    // blockRead overwrites just the others.
    result_.unit = file;
    blocks_.clear();
    for (const BlockId id : SignedBlocks()) {
        // A block that is not on the line is left out; a difference in it shows only through the
        // whole-image signature.
        if (EntryOf(id.kind).onLine) {
            blocks_.push_back(id);
        }
    }
    result_.signed_ = blocks_.size();
    unitSignatures_.clear();
    next_ = 0;
    askSignature();
    return true;
}

void BlockSurvey::submit(ExchangeRequest request, const std::string& what) {
    request.what = what;
    // The text is captured by copy, because callers pass temporaries that are gone by the time an
    // exchange stops.
    request.onStop = [this, what](const ExchangeStop& stop) {
        exchange_ = 0;
        const bool wasRunning = std::exchange(running_, false);
        done_ = nullptr;
        if (wasRunning && stop.reason != StopReason::Cancelled &&
            stop.reason != StopReason::NotSent) {
            engine_.report(stop, what);
        }
    };
    exchange_ = engine_.submit(std::move(request));
}

void BlockSurvey::askSignature() {
    // Also true at once when no block was chosen; readNext then goes straight to the whole
    // signature.
    if (next_ == blocks_.size()) {
        next_ = 0;
        readNext();
        return;
    }
    const BlockId id = blocks_[next_];
    ExchangeRequest request;
    request.command = EntryOf(id.kind).signatureCommand;
    request.data = NumberRequestData(id);
    request.minAnswerData = SignatureAnswerData(id);
    request.onAnswer = [this, id](const Answer& answer) {
        exchange_ = 0;
        guard_.run([&] {
            result_.address = answer.address;
            // Pushed in the order of blocks_, so unitSignatures_[i] belongs to blocks_[i];
            // readNext and blockRead index both with next_.
            unitSignatures_.push_back(UnitSignature(id, answer));
            ++next_;
            askSignature();
        });
    };
    submit(std::move(request), "Сигнатура блока «" + BlockName(id) + "»");
}

// The next block whose signature is not the file's.
void BlockSurvey::readNext() {
    // If blocks 1 and 3 of 0 to 3 differ, the first call stops at 1, the call after that read
    // skips 2 and stops at 3, and the last one reaches the end.
    while (next_ < blocks_.size()) {
        const BlockId id = blocks_[next_];
        const BlockPlace place = PlaceOf(id);
        const auto region =
            std::span<const std::uint8_t>(result_.unit).subspan(place.offset, place.size);
        if (SignatureOf(id, region) != unitSignatures_[next_]) {
            break;
        }
        ++next_;
    }
    if (next_ == blocks_.size()) {
        askWhole();
        return;
    }
    const BlockId id = blocks_[next_];
    if (EntryOf(id.kind).paged) {
        table_.clear();
        readTablePage(1);
        return;
    }
    ExchangeRequest request;
    request.command = EntryOf(id.kind).readCommand;
    request.data = NumberRequestData(id);
    request.minAnswerData = ReadAnswerMinData(id);
    request.matches = [id](const Answer& answer) { return AnswerNames(id, answer); };
    request.onAnswer = [this, id](const Answer& answer) {
        exchange_ = 0;
        guard_.run([&] {
            const auto region = RegionFromReadAnswer(id, answer);
            // An answer that yields no region becomes an empty vector, which the size check in
            // blockRead turns down.
            blockRead(region ? *region : std::vector<std::uint8_t>{});
        });
    };
    submit(std::move(request), "Чтение блока «" + BlockName(id) + "»");
}

void BlockSurvey::readTablePage(int page) {
    namespace tp = table_pages;
    const BlockId id = blocks_[next_];
    const std::uint8_t table = *LineNumberOf(id);
    ExchangeRequest request;
    request.command = EntryOf(id.kind).readCommand;
    request.data = tp::ReadRequestData(table, page);
    // Least and longest are equal, so an answer holds the header and exactly one page; the subspan
    // below relies on it.
    request.minAnswerData = tp::kPageHeader + tp::kPageSize;
    request.longestAnswerData = tp::kPageHeader + tp::kPageSize;
    request.matches = [table](const Answer& answer) { return tp::NamesTable(answer, table); };
    request.onAnswer = [this, page](const Answer& answer) {
        exchange_ = 0;
        guard_.run([&] {
            const auto bytes = answer.data.subspan(tp::kPageHeader, tp::kPageSize);
            table_.insert(table_.end(), bytes.begin(), bytes.end());
            // Pages are numbered from 1 and appended in order; the signature covers the block as a
            // whole, so it is checked after the last page.
            if (page < tp::kPages) {
                readTablePage(page + 1);
            } else {
                blockRead(table_);
            }
        });
    };
    submit(std::move(request),
           "Чтение блока «" + BlockName(id) + "», страница " + std::to_string(page));
}

// A block read is taken only when it carries the signature the unit gave for it.
void BlockSurvey::blockRead(const std::vector<std::uint8_t>& region) {
    const BlockId id = blocks_[next_];
    const BlockPlace place = PlaceOf(id);
    if (region.size() != place.size || SignatureOf(id, region) != unitSignatures_[next_]) {
        running_ = false;
        done_ = nullptr;
        prompts_.inform(kMessageCaption, kReadDiffers, PromptIcon::Error);
        return;
    }
    // Copied only after the check, so result_.unit never holds bytes that failed their signature.
    std::copy(region.begin(), region.end(),
              result_.unit.begin() + static_cast<std::ptrdiff_t>(place.offset));
    result_.read.push_back(id);
    ++next_;
    // region may be table_ itself, which readNext clears before the next paged block, so it must
    // not be used after this call.
    readNext();
}

void BlockSurvey::askWhole() {
    ExchangeRequest request;
    request.command = cmd::CMD88;
    request.minAnswerData = 2;
    request.timeoutMs = WholeImageTransfer::kSignatureTimeoutMs;
    request.onAnswer = [this](const Answer& answer) {
        exchange_ = 0;
        guard_.run([&] {
            // High byte first: 0x12, 0x34 gives 0x1234. minAnswerData ensures that both bytes are
            // there.
            const auto unit = static_cast<std::uint16_t>(answer.data[0] << 8 | answer.data[1]);
            // The blocks that differed are already copied in, so a mismatch here points to bytes
            // outside the surveyed blocks.
            result_.wholeMatches = CalcCrc16(result_.unit) == unit;
            end();
        });
    };
    submit(std::move(request), kWholeSignatureWhat);
}

void BlockSurvey::end() {
    running_ = false;
    // done_ is moved out and running_ cleared first, so the callback may call Start again. It gets
    // result_ by reference, and such a Start resets what it is reading.
    Done done = std::exchange(done_, nullptr);
    if (done) {
        done(result_);
    }
}

} // namespace tl7r
