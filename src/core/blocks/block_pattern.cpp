/*
 * Moves one settings block between a dialog, the settings file of a unit address and the unit
 * itself. The dialog is reached through callbacks that encode what it shows into a region of bytes
 * and decode a region back into it. A write runs in two exchanges: the acknowledgement of the
 * first submits a signature request, and that answer gives the verdict. Reads and signature checks
 * take one exchange each. Requests are answered later through handlers that capture this object,
 * so it must still exist when they run, and each handler carries the block id it was made for
 * because the dialog may show another block by then.
 */
#include "core/blocks/block_pattern.h"

#include "core/blocks/block_store.h"
#include "core/foundation/handler_error.h"
#include "core/settings/settings_file.h"

#include <stdexcept>
#include <utility>

namespace tl7r {

std::string WriteVerdictText(const std::string& written, bool signatureMatches) {
    return written + ", " +
           (signatureMatches ? kClosingSignatureMatches : kClosingSignatureDiffers);
}

std::string WriteNotVerifiedText(const ExchangeStop& stop, const std::string& what) {
    return std::string(kWriteNotVerified) + " " + ExchangeFailureText(stop, what);
}

// Without unwritten edits the result is true and no box appears; the prompt is reached only when
// there is something to lose.
bool MayCloseWithEdits(Prompts& prompts, bool unwrittenEdits) {
    return !unwrittenEdits ||
           prompts.question(kMessageCaption, kCloseWithEditsQuestion, PromptIcon::Warning);
}

bool MaySwitchWithEdits(Prompts& prompts, bool unwrittenEdits) {
    return !unwrittenEdits ||
           prompts.question(kMessageCaption, kSwitchWithEditsQuestion, PromptIcon::Warning);
}

// The copied services still refer to the caller's objects, which must outlive this one. The unit
// address and settings folder are therefore read afresh at each operation, and a change made
// outside takes effect at the next one.
BlockPattern::BlockPattern(const BlockServices& services, BlockTexts texts, BlockDialog dialog)
    : texts_(std::move(texts)), dialog_(std::move(dialog)), services_(services) {}

// A value edited while the write was on the line is not what the unit now holds: the marks
// stay until a write of what the dialog shows is confirmed.
bool BlockPattern::stillShows(BlockId id, const std::vector<std::uint8_t>& region) const {
    // The id is compared before the bytes, since two channels can hold equal values and equal
    // bytes alone would not prove it is the same block.
    if (dialog_.shown() != id) {
        return false;
    }
    try {
        return dialog_.encode() == region;
    } catch (const ConversionError&) {
        return false; // a field typed since is no number: not what was sent
    }
}

// With the subject "констант канала" and channel 3, a write is named "Запись констант канала 3"; a
// block of a kind that is not numbered gets no number.
std::string BlockPattern::what(const char* operation, BlockId id) const {
    std::string text = std::string(operation) + " " + texts_.subject;
    if (EntryOf(id.kind).numbered) {
        text += " " + std::to_string(id.channel);
    }
    return text;
}

bool BlockPattern::Load(std::uint8_t address, BlockId id) {
    const BlockServices& s = services();
    std::vector<std::uint8_t> region;
    // Through the store, as the saves go: a file that is not one whole image is refused.
    if (!InformSettingsFileResult(
            s.prompts,
            LoadBlock(SettingsFileName(PathFromUtf8(s.settingsFolder), address), id, region))) {
        return false;
    }
    // Reached only after a successful load, so a refused file leaves the dialog's values as they
    // were.
    dialog_.decode(id, region);
    return true;
}

bool BlockPattern::Save(std::uint8_t address, BlockId id) {
    return SaveRegion(address, id, dialog_.encode());
}

bool BlockPattern::SaveRegion(std::uint8_t address, BlockId id,
                              std::span<const std::uint8_t> region) {
    const BlockServices& s = services();
    return InformSettingsFileResult(
        s.prompts, SaveBlock(SettingsFileName(PathFromUtf8(s.settingsFolder), address), id, region,
                             s.clock.now()));
}

void BlockPattern::Write() {
    const BlockServices& s = services();
    const BlockId id = dialog_.shown();
    const std::uint8_t address = s.unitAddress.byte();
    // Encoded once, before the question: the same bytes are saved, sent and later compared with
    // the unit's signature. A field that is no number throws here, with nothing asked, saved or
    // sent yet.
    const std::vector<std::uint8_t> region = dialog_.encode();
    std::string question = texts_.writeQuestion;
    if (dialog_.writeNote) {
        if (const std::string note = dialog_.writeNote(); !note.empty()) {
            question += "\n\n" + note;
        }
    }
    if (!s.prompts.question(kMessageCaption, question, PromptIcon::Information)) {
        return;
    }
    // The save is tried in either case, but its failure stops the write only when the block has a
    // text for it; otherwise the request still goes out.
    if (!SaveRegion(address, id, region) && texts_.saveFailedBeforeWrite) {
        s.prompts.inform(kMessageCaption, texts_.saveFailedBeforeWrite(address), PromptIcon::Error);
        return;
    }
    ExchangeRequest request;
    request.command = EntryOf(id.kind).writeCommand;
    request.data = WriteRequestData(id, region);
    request.address = address;
    request.what = what("Запись", id);
    // The acknowledgement's content is left open: whatever it holds, the signature decides.
    request.onAnswer = [this, id, address, region](const Answer&) {
        HandleWriteAnswer(id, address, region);
    };
    if (dialog_.refused) {
        request.onRefusal = dialog_.refused;
    }
    s.engine.submit(std::move(request));
}

// The address is the one taken when the write began, so the signature is asked of the unit that
// was written to even if the selected address has changed since.
void BlockPattern::HandleWriteAnswer(BlockId id, std::uint8_t address,
                                     const std::vector<std::uint8_t>& region) {
    ExchangeRequest request;
    request.command = EntryOf(id.kind).signatureCommand;
    request.data = NumberRequestData(id);
    request.address = address;
    request.minAnswerData = SignatureAnswerData(id);
    request.what = what("Сигнатура", id);
    request.onAnswer = [this, id, region](const Answer& answer) {
        HandleWriteSignature(id, region, answer);
    };
    // The name is copied into the handler before the request is moved away. A cancelled exchange
    // or a lost port brings no box from here; any other stop is told as a write that was sent but
    // not verified.
    request.onStop = [this, what = request.what](const ExchangeStop& stop) {
        if (stop.reason != StopReason::Cancelled && stop.reason != StopReason::PortLost) {
            services().prompts.inform(kMessageCaption, WriteNotVerifiedText(stop, what),
                                      PromptIcon::Error);
        }
    };
    services().engine.submit(std::move(request));
}

void BlockPattern::HandleWriteSignature(BlockId id, const std::vector<std::uint8_t>& region,
                                        const Answer& answer) {
    const bool matches = UnitSignature(id, answer) == SignatureOf(id, region);
    // The callback needs both a matching signature and a dialog that still shows the sent bytes,
    // while the verdict below depends on the signature alone.
    if (matches && written && stillShows(id, region)) {
        written(id);
    }
    services().prompts.inform(kMessageCaption, WriteVerdictText(texts_.written, matches),
                              matches ? PromptIcon::Information : PromptIcon::Error);
}

void BlockPattern::Read() {
    const BlockServices& s = services();
    if (!texts_.readQuestion.empty() &&
        !s.prompts.question(kMessageCaption, texts_.readQuestion, PromptIcon::Information)) {
        return;
    }
    ReadFromUnit(dialog_.shown());
}

// No address is set here, unlike in a write; the address found in the answer later chooses the
// settings file.
void BlockPattern::ReadFromUnit(BlockId id) {
    ExchangeRequest request;
    request.command = EntryOf(id.kind).readCommand;
    request.data = NumberRequestData(id);
    request.minAnswerData = ReadAnswerMinData(id);
    request.matches = [id](const Answer& answer) { return AnswerNames(id, answer); };
    request.what = what("Чтение", id);
    request.onAnswer = [this, id](const Answer& answer) { HandleReadAnswer(id, answer); };
    services().engine.submit(std::move(request));
}

void BlockPattern::HandleReadAnswer(BlockId id, const Answer& answer) {
    const BlockServices& s = services();
    auto region =
        dialog_.fromAnswer ? dialog_.fromAnswer(id, answer) : RegionFromReadAnswer(id, answer);
    // An answer that yields no region ends the read before the dialog or the file is touched.
    if (!region) {
        s.prompts.inform(kMessageCaption, texts_.formatError, PromptIcon::Error);
        return;
    }
    // The dialog must take the region before the question below is built, because the answer
    // handler moves the bytes out of it.
    dialog_.decode(id, *region);
    s.prompts.inform(kMessageCaption, texts_.readReport, PromptIcon::Information);
    // What was read is saved as it came, whatever the user does in the dialog meanwhile.
    const std::uint8_t address = answer.address;
    s.prompts.ask(kMessageCaption, texts_.saveQuestion, PromptIcon::Information,
                  s.guard.wrapAnswer([this, address, id, read = std::move(*region)](bool yes) {
                      if (yes) {
                          SaveRegion(address, id, read);
                      } else {
                          // Replaces the values just read with the stored block of the address
                          // that answered.
                          Load(address, id);
                      }
                  }));
}

void BlockPattern::CheckSignature() {
    const BlockServices& s = services();
    const BlockId id = dialog_.shown();
    // Encoding may throw, and then the signature field keeps its old value and no request is sent.
    const std::uint16_t ours = SignatureOf(id, dialog_.encode());
    signature_ = ours;
    ExchangeRequest request;
    request.command = EntryOf(id.kind).signatureCommand;
    request.data = NumberRequestData(id);
    request.minAnswerData = SignatureAnswerData(id);
    request.what = what("Сигнатура", id);
    request.onAnswer = [this, id, ours](const Answer& answer) {
        HandleSignatureAnswer(id, ours, answer);
    };
    s.engine.submit(std::move(request));
}

// Each answer is compared with the CRC taken when its own request was made, so a second
// press before the first answer cannot mix them up.
void BlockPattern::HandleSignatureAnswer(BlockId id, std::uint16_t ours, const Answer& answer) {
    // Both 16-bit values are widened to int before the subtraction, so the difference can be
    // negative and does not wrap: 1 minus 65535 gives -65534. Zero therefore means the two are
    // equal.
    signature_ = ours - UnitSignature(id, answer);
    if (signature_ == 0) {
        services().prompts.inform(kMessageCaption, kSignatureMatches, PromptIcon::Information);
    } else {
        services().prompts.inform(kMessageCaption, kSignatureDiffers, PromptIcon::Error);
    }
}

} // namespace tl7r
