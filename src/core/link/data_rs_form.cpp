/*
 * Keeps a bounded history of the bytes and frames seen on the line, with the address and command
 * of the last frame that counts. Frames lie end to end in one string, and a list of end offsets
 * marks where each stops. When a store outgrows its limit by a whole batch, its oldest entries go
 * and a counter records how many. Hiding the window switches monitoring off.
 */
#include "core/link/data_rs_form.h"

#include "core/link/frame_codec.h"

#include <algorithm>

namespace tl7r {
namespace {

// Frames from this address are not the unit's: they leave the last-frame fields alone.
constexpr std::uint8_t kIgnoredAddress = 16;
constexpr std::size_t kCommandEnd = 5;

} // namespace

TDataRSForm::TDataRSForm() : FormModel("TDataRSForm", "Данные на линии RS") {
    // The signal fires for other changes too, so shown_ singles out the step from visible to
    // hidden. It is updated before FormClose, which raises the same signal again; otherwise the
    // nested call would close once more without end.
    changed.connect([this] {
        const bool wasVisible = shown_;
        shown_ = visible();
        if (wasVisible && !shown_) {
            FormClose();
        }
    });
}

void TDataRSForm::setMonitoring(bool on) {
    monitoring_ = on;
    buttonCaption_ = on ? kStopCaption : kStartCaption;
    monitoringChanged.notify(on);
    changed.notify();
}

void TDataRSForm::RSDataRecivClick() {
    setMonitoring(!monitoring());
}

void TDataRSForm::FormClose() {
    setMonitoring(false);
}

void TDataRSForm::ClearButtonClick() {
    bytes_.clear();
    // clear() alone keeps the capacity; this asks for the memory back after a long session.
    bytes_.shrink_to_fit();
    frameText_.clear();
    frameText_.shrink_to_fit();
    frameEnds_.clear();
    frameEnds_.shrink_to_fit();
    bytesDropped_ = 0;
    framesDropped_ = 0;
    address_.clear();
    command_.clear();
    entriesCleared.notify();
    changed.notify();
}

void TDataRSForm::AddByte(std::uint8_t byte) {
    bytes_.push_back(byte);
    // Erasing from the front moves all the bytes that stay, so it is done once per batch, not for
    // each byte.
    if (bytes_.size() > kKeptBytes + kDropBatch) {
        dropOldBytes();
    }
    entriesAdded.notify();
}

void TDataRSForm::dropOldBytes() {
    const std::size_t gone = bytes_.size() - kKeptBytes;
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(gone));
    bytesDropped_ += gone;
}

// The text must be longer than kKeptBytes, or the subtraction wraps; AddFrame checks this first.
void TDataRSForm::dropOldFrames() {
    // The oldest frames go until the rest fit, however long any one of them is.
    const std::size_t keepFrom = frameText_.size() - kKeptBytes;
    const auto firstKept = std::lower_bound(frameEnds_.begin(), frameEnds_.end(), keepFrom);
    // The frame found is dropped as well, hence the + 1. With a limit of 100 and ends 40, 90, 130,
    // keepFrom is 30, the first frame goes, and the ends become 50 and 90.
    const auto gone = static_cast<std::size_t>(firstKept - frameEnds_.begin()) + 1;
    if (gone >= frameEnds_.size()) {
        return; // the newest frame alone is longer: it stays
    }
    const std::size_t cut = frameEnds_[gone - 1];
    frameText_.erase(0, cut);
    frameEnds_.erase(frameEnds_.begin(), frameEnds_.begin() + static_cast<std::ptrdiff_t>(gone));
    // The ends are offsets into the text that has just lost its front, so they move back by the
    // same amount.
    for (auto& end : frameEnds_) {
        end -= cut;
    }
    framesDropped_ += gone;
}

void TDataRSForm::AddFrame(const std::uint8_t* text, std::size_t length) {
    frameText_.append(reinterpret_cast<const char*>(text), length);
    frameEnds_.push_back(frameText_.size());
    if (frameText_.size() > kKeptBytes + kDropBatch) {
        dropOldFrames();
    }
    // A shorter frame is still listed, but has no characters to read the address and command from.
    if (length >= kCommandEnd) {
        const std::uint8_t address = HexPairValue(text[1], text[2]);
        if (address != kIgnoredAddress) {
            address_ = std::to_string(address);
            command_ = std::to_string(HexPairValue(text[3], text[4]));
            changed.notify();
        }
    }
    entriesAdded.notify();
}

std::string TDataRSForm::byteEntry(std::size_t index) const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::uint8_t byte = bytes_.at(index);
    // High digit first, with zeros kept: 0x0A gives "0A".
    return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

std::string TDataRSForm::frameEntry(std::size_t index) const {
    // A frame starts where the previous one ends: with ends 11 and 17, frame 1 is the 6 characters
    // from offset 11.
    const std::size_t begin = index == 0 ? 0 : frameEnds_.at(index - 1);
    return frameText_.substr(begin, frameEnds_.at(index) - begin);
}

} // namespace tl7r
