/*
 * Joins the port, frame assembly, exchanges and answer dispatch into one line and reports what
 * happens on it through signals. A received frame is lit, decoded into a separate buffer, shown to
 * frameReceived and then dispatched, or dropped if its check fails. A written frame goes first to
 * the echo filter and then to frameSent. Opening, closing and losing the port also switch the
 * receive loop, so reading follows the state of the link.
 */
#include "core/protocol/unit_line.h"

#include "core/link/frame_codec.h"

#include <algorithm>
#include <utility>

namespace tl7r {
namespace {

// Address, command or answer byte, and LRC around the data of a decoded frame.
constexpr int kFrameOverhead = 3;

} // namespace

// Members are built in the order the class declares them, and later ones take references to
// earlier ones: the link needs the buffers, the request builders need the link and the loop's echo
// filter, the engine needs the builders. Moving a declaration can hand out a reference to
// something not yet built.
UnitLine::UnitLine(Parts parts)
    : parts_(parts), guard_(parts.prompts), lights_(parts.timers),
      buffers_(std::make_unique<LinkBuffers>()), link_(parts.port, *buffers_),
      receiveLoop_(parts.port, parts.timers, *buffers_, loaderMode_, *this),
      requests_(RequestBuilders::Parts{*buffers_, unitAddress_, link_, receiveLoop_.echoFilter(),
                                       loaderMode_, parts.prompts, lights_}),
      engine_(ExchangeEngine::Parts{requests_, parts.timers, parts.prompts, guard_,
                                    [this] { lights_.lightCrc(); }}),
      dispatcher_(lights_, engine_, guard_), decoded_(kReceiveBufferSize),
      sentDecoded_(kTransmitTextSize) {
    receiveLoop_.ResetFrameAssembly();
    link_.bytesAvailable.connect([this] { receiveLoop_.RSTimerTimer(); });
    link_.portLost.connect([this](const std::string& reason) { lost(reason); });
    link_.portOpened.connect([this] { portOpened.notify(); });
    link_.portClosed.connect([this] { portClosed.notify(); });
    link_.frameSent.connect([this](std::span<const std::uint8_t> text) { sent(text); });
    dispatcher_.watchChecked([this](const Answer& answer) { answerChecked.notify(answer); });
}

UnitLine::~UnitLine() {
    // Receiving stops while the members it works with still exist.
    receiveLoop_.stopReceiving();
}

PortOpenResult UnitLine::open(const std::string& port, const std::string& baud) {
    const PortOpenResult opened = link_.OpenPort(port, baud);
    if (!opened) {
        // An earlier port may have been in use, so a failed open also ends the reading that went
        // with it.
        receiveLoop_.stopReceiving();
        openFailed.notify();
        return opened;
    }
    receiveLoop_.startReceiving();
    return opened;
}

bool UnitLine::reopen(const std::string& newName) {
    if (!link_.ReopenPort(newName)) {
        openFailed.notify();
        return false;
    }
    receiveLoop_.startReceiving();
    return true;
}

void UnitLine::close() {
    link_.ClosePort();
    receiveLoop_.stopReceiving();
}

void UnitLine::send(std::uint8_t command, std::span<const std::uint8_t> data) {
    requests_.sendRequest(unitAddress_.byte(), command, data);
}

void UnitLine::acknowledgeLoader() {
    // Purged before the write, as purging afterwards could discard the acknowledge byte itself.
    link_.Purge();
    link_.writeRaw(std::span(&kLoaderAcknowledgeByte, 1));
    loaderMode_.set(true);
}

// The spans put into frame point at into, so they hold only until the next decode into the same
// buffer. The buffer grows when needed and does not shrink.
bool UnitLine::decode(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& into,
                      LineFrame& frame) {
    if (into.size() < text.size()) {
        into.resize(text.size());
    }
    std::copy(text.begin(), text.end(), into.begin());
    int length = 0;
    // A frame that decodes to fewer than three bytes counts as garbled too; otherwise length -
    // kFrameOverhead would turn negative and become a huge size. A length of 5 leaves 2 data
    // bytes.
    if (DecodeFrame(into.data(), text.size(), length) != DecodeResult::Ok ||
        length < kFrameOverhead) {
        frame.verdict = LineFrame::Verdict::Garbled;
        return false;
    }
    frame.address = into[kAnswerAddressIndex];
    frame.command = into[kAnswerByteIndex];
    frame.data = std::span<const std::uint8_t>(into.data() + kAnswerDataIndex,
                                               static_cast<std::size_t>(length - kFrameOverhead));
    return true;
}

// The frame is told about before it is handled, so a log shows it ahead of what it caused.
void UnitLine::frameAssembled(std::size_t textLength) {
    lights_.lightRx();
    LineFrame frame;
    frame.direction = LineFrame::Direction::Received;
    frame.text = std::span<const std::uint8_t>(buffers_->receive.data(), textLength);
    // Decoded even when nobody listens to frameReceived, because the dispatcher needs the result.
    const bool valid = decode(frame.text, decoded_, frame);
    if (!frameReceived.empty()) {
        frame.time = parts_.clock.now();
        frameReceived.notify(frame);
    }
    if (!valid) {
        dispatcher_.dropGarbled();
        return;
    }
    dispatcher_.dispatch(Answer{frame.address, frame.command, frame.data});
}

void UnitLine::echoDropped(const std::uint8_t* text, std::size_t length) {
    if (frameReceived.empty()) {
        return;
    }
    LineFrame frame;
    frame.direction = LineFrame::Direction::Received;
    frame.text = std::span<const std::uint8_t>(text, length);
    // The result is ignored on purpose of the next line: the verdict becomes Echo either way, and
    // a copy that fails to decode keeps zero address and command and no data.
    decode(frame.text, decoded_, frame);
    frame.verdict = LineFrame::Verdict::Echo;
    frame.time = parts_.clock.now();
    frameReceived.notify(frame);
}

void UnitLine::sent(std::span<const std::uint8_t> text) {
    // The filter must learn of the frame before the early return below, or echoes would go
    // unrecognised whenever frameSent has no listener.
    receiveLoop_.echoFilter().frameSent(text.data(), text.size());
    if (frameSent.empty()) {
        return;
    }
    LineFrame frame;
    frame.direction = LineFrame::Direction::Sent;
    frame.text = text;
    decode(frame.text, sentDecoded_, frame);
    frame.time = parts_.clock.now();
    frameSent.notify(frame);
}

// The link has closed the port and told why; what waited on it ends after the owner heard.
void UnitLine::lost(const std::string& reason) {
    // Stopped before portLost is told: a listener that reopens the port from its handler starts
    // receiving again, and a later stop would undo that.
    receiveLoop_.stopReceiving();
    portLost.notify(reason);
    engine_.lineLost();
}

} // namespace tl7r
