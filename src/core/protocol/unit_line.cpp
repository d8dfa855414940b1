#include "core/protocol/unit_line.h"

#include "core/link/frame_codec.h"

#include <algorithm>
#include <utility>

namespace tl7r {
namespace {

// Address, command or answer byte, and LRC around the data of a decoded frame.
constexpr int kFrameOverhead = 3;

} // namespace

UnitLine::UnitLine(Parts parts)
    : parts_(parts), lights_(parts.timers), buffers_(std::make_unique<LinkBuffers>()),
      link_(SerialLink::Parts{parts.port, parts.prompts, parts.settings, parts.statusBar,
                              loaderMode_, lights_, *buffers_}),
      receiveLoop_(parts.port, parts.timers, *buffers_, loaderMode_, *this),
      requests_(*buffers_, unitAddress_, link_, receiveLoop_.echoFilter()),
      engine_(ExchangeEngine::Parts{requests_, parts.timers, parts.prompts, parts.guard,
                                    [this] { lights_.lightCrc(); }}),
      dispatcher_(*buffers_, lights_, engine_, parts.guard), decoded_(kReceiveBufferSize),
      sentDecoded_(kTransmitTextSize) {
    receiveLoop_.ResetFrameAssembly();
    link_.onBytesAvailable_ = [this] { receiveLoop_.RSTimerTimer(); };
    link_.onPortLost_ = [this] { lost(); };
    link_.onPortOpened_ = [this] { portOpened.notify(); };
    link_.onPortClosed_ = [this] { portClosed.notify(); };
    link_.onFrameSent_ = [this](const std::uint8_t* text, std::size_t length) {
        sent(text, length);
    };
    dispatcher_.watchChecked([this](const Answer& answer) { answerChecked.notify(answer); });
}

UnitLine::~UnitLine() {
    link_.onBytesAvailable_ = nullptr;
    link_.onPortLost_ = nullptr;
    link_.onPortOpened_ = nullptr;
    link_.onPortClosed_ = nullptr;
    link_.onFrameSent_ = nullptr;
    receiveLoop_.stopReceiving();
}

bool UnitLine::open(const std::string& port, const std::string& baud) {
    if (!link_.OpenPort(port, baud)) {
        receiveLoop_.stopReceiving();
        return false;
    }
    receiveLoop_.startReceiving();
    return true;
}

void UnitLine::close() {
    link_.ClosePort();
    receiveLoop_.stopReceiving();
}

bool UnitLine::writeRaw(std::span<const std::uint8_t> bytes) {
    if (!link_.isOpen()) {
        return false;
    }
    link_.Purge();
    return parts_.port.write(bytes.data(), bytes.size());
}

bool UnitLine::decode(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& into,
                      LineFrame& frame) {
    if (into.size() < text.size()) {
        into.resize(text.size());
    }
    std::copy(text.begin(), text.end(), into.begin());
    int length = 0;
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
    decode(frame.text, decoded_, frame);
    frame.verdict = LineFrame::Verdict::Echo;
    frame.time = parts_.clock.now();
    frameReceived.notify(frame);
}

void UnitLine::sent(const std::uint8_t* text, std::size_t length) {
    receiveLoop_.echoFilter().frameSent(text, length);
    if (frameSent.empty()) {
        return;
    }
    LineFrame frame;
    frame.direction = LineFrame::Direction::Sent;
    frame.text = std::span<const std::uint8_t>(text, length);
    decode(frame.text, sentDecoded_, frame);
    frame.time = parts_.clock.now();
    frameSent.notify(frame);
}

// The link has closed the port and told why; what waited on it ends after the owner heard.
void UnitLine::lost() {
    receiveLoop_.stopReceiving();
    portLost.notify();
    engine_.lineLost();
}

} // namespace tl7r
