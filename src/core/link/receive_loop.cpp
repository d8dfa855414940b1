#include "core/link/receive_loop.h"

#include "core/link/frame_codec.h"
#include "core/link/serial_link.h"

#include <array>

namespace tl7r {
namespace {

// Room for the character stored now and the 0 that follows a complete frame.
constexpr int kLastStorableIndex = static_cast<int>(kReceiveBufferSize) - 2;

} // namespace

ReceiveLoop::ReceiveLoop(SerialPort& port, TimerFactory& timers, LinkBuffers& buffers,
                         LoaderMode& loaderMode, ReceiveLoopHost& host)
    : port_(port), buffers_(buffers), loaderMode_(loaderMode), host_(host),
      assemblerTimer_(timers.createTimer()) {
    assemblerTimer_->setInterval(0);
    assemblerTimer_->setHandler([this] { GetRSListTimerTimer(); });
}

void ReceiveLoop::startReceiving() {
    readerEnabled_ = true;
    echo_.reset(); // the port may sit on another converter now
    enableAssembler();
    RSTimerTimer(); // bytes may have arrived between the open and now
}

void ReceiveLoop::stopReceiving() {
    readerEnabled_ = false;
    assemblerEnabled_ = false;
    assemblerTimer_->stop();
}

void ReceiveLoop::RSTimerTimer() {
    if (!readerEnabled_) {
        return;
    }
    std::array<std::uint8_t, kReadChunk> chunk{};
    std::size_t count = 0;
    while (readerEnabled_ && (count = port_.read(chunk.data(), chunk.size())) > 0) {
        queueChunk(chunk.data(), count);
    }
    scheduleAssembler();
}

void ReceiveLoop::queueChunk(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        queueByte(bytes[i]);
        if (bytes[i] == kLoaderSignalByte && loaderMode_.isOn()) {
            // The rest of this read belongs to the loader's hand-shake, not to us.
            host_.loaderSignalReceived();
            return;
        }
    }
}

void ReceiveLoop::queueByte(std::uint8_t byte) {
    queue_.push_back(byte);
    if (monitorFlag) {
        host_.monitorByte(byte);
    }
}

void ReceiveLoop::enableAssembler() {
    assemblerEnabled_ = true;
    scheduleAssembler();
}

void ReceiveLoop::scheduleAssembler() {
    if (assemblerEnabled_ && !draining_ && !queue_.empty() && !assemblerTimer_->isActive()) {
        assemblerTimer_->start();
    }
}

void ReceiveLoop::GetRSListTimerTimer() {
    assemblerTimer_->stop();
    if (!assemblerEnabled_ || draining_) {
        return; // a drain pass is under way further up the stack
    }
    assemblerEnabled_ = false;
    draining_ = true;
    while (assembleNext()) {
    }
    draining_ = false;
    if (readerEnabled_) {
        enableAssembler();
    }
}

bool ReceiveLoop::assembleNext() {
    if (queue_.empty()) {
        flushNoise();
        return false;
    }
    const std::uint8_t byte = queue_.front();
    queue_.pop_front();
    if (byte == 0) {
        flushNoise();
        return false; // a 0 ends this pass; the next one is scheduled at once
    }
    if (byte == kFrameStart) {
        if (inFrame_) {
            // The frame begun so far is cut off by the next one.
            noteNoise(buffers_.receive.data(), static_cast<std::size_t>(characterIndex_));
            characterIndex_ = 0;
        }
        flushNoise();
        inFrame_ = 1;
    }
    if (inFrame_) {
        storeByte(byte);
    } else {
        noteNoise(&byte, 1);
    }
    return true;
}

void ReceiveLoop::noteNoise(const std::uint8_t* bytes, std::size_t count) {
    if (monitorFlag) {
        noise_.insert(noise_.end(), bytes, bytes + count);
    }
}

void ReceiveLoop::flushNoise() {
    if (noise_.empty()) {
        return;
    }
    if (monitorFlag) {
        host_.monitorNoise(noise_.data(), noise_.size());
    }
    noise_.clear();
}

void ReceiveLoop::storeByte(std::uint8_t byte) {
    if (characterIndex_ > kLastStorableIndex) {
        // A frame this long is noise; wait for the next ':'.
        noteNoise(buffers_.receive.data(), static_cast<std::size_t>(characterIndex_));
        flushNoise();
        ResetFrameAssembly();
        return;
    }
    auto& text = buffers_.receive;
    const auto index = static_cast<std::size_t>(characterIndex_);
    text[index] = byte;
    if (characterIndex_ >= 1 && text[index - 1] == kCR && byte == kLF) {
        endFlag_ = 1;
    }
    if (inFrame_ && endFlag_) {
        completeFrame();
    } else {
        ++characterIndex_;
    }
}

void ReceiveLoop::completeFrame() {
    const auto length = static_cast<std::size_t>(characterIndex_) + 1;
    buffers_.receive[length] = 0;
    if (monitorFlag) {
        host_.monitorFrame(buffers_.receive.data(), length);
    }
    if (echo_.takeEcho(buffers_.receive.data(), length)) {
        host_.echoDropped(buffers_.receive.data(), length);
    } else {
        host_.frameAssembled(length);
    }
    ResetFrameAssembly();
}

void ReceiveLoop::ResetFrameAssembly() {
    inFrame_ = 0;
    endFlag_ = 0;
    characterIndex_ = 0;
}

} // namespace tl7r
