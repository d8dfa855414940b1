#pragma once

#include "core/link/echo_filter.h"
#include "core/link/link_buffers.h"
#include "core/link/loader_mode.h"
#include "core/platform/serial_port.h"
#include "core/platform/timer.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace tl7r {

// What the receive loop tells its owner about.
class ReceiveLoopHost {
public:
    virtual ~ReceiveLoopHost() = default;
    // The unit's 'Y' while in loader mode.
    virtual void loaderSignalReceived() = 0;
    virtual void monitorByte(std::uint8_t byte) = 0;
    virtual void monitorFrame(const std::uint8_t* text, std::size_t length) = 0;
    // A complete frame text sits in the receive buffer, ':' through CR LF.
    virtual void frameAssembled(std::size_t textLength) = 0;
    // While monitoring: bytes dropped outside any frame, and a frame dropped as the echo of
    // the request just sent.
    virtual void monitorNoise(const std::uint8_t* /*bytes*/, std::size_t /*length*/) {}
    virtual void echoDropped(const std::uint8_t* /*text*/, std::size_t /*length*/) {}
};

// Turns bytes from the port into frames. The port reader only queues; the frame
// assembler drains the queue and keeps itself disabled while a frame is handled,
// so a handler's modal box is never entered again before it returns.
class ReceiveLoop {
public:
    ReceiveLoop(SerialPort& port, TimerFactory& timers, LinkBuffers& buffers,
                LoaderMode& loaderMode, ReceiveLoopHost& host);

    // The two receive "timers": both run while a port is open.
    void startReceiving();
    void stopReceiving();
    bool isReceiving() const { return readerEnabled_; }

    // Port reader: called whenever the port has data.
    void RSTimerTimer();
    // Frame assembler: runs on its own timer, scheduled whenever bytes wait.
    void GetRSListTimerTimer();

    void ResetFrameAssembly();
    bool monitorFlag = false;
    // Told of every frame sent, so that the converter's copy of it is not taken for an answer.
    EchoFilter& echoFilter() { return echo_; }
    const EchoFilter& echoFilter() const { return echo_; }

    // Assembly state, visible for the monitor and tests.
    int inFrame() const { return inFrame_; }
    int endFlag() const { return endFlag_; }
    int characterIndex() const { return characterIndex_; }
    std::size_t queuedBytes() const { return queue_.size(); }

private:
    static constexpr std::size_t kReadChunk = 256;

    void queueChunk(const std::uint8_t* bytes, std::size_t count);
    void queueByte(std::uint8_t byte);
    void scheduleAssembler();
    void enableAssembler();
    // Returns false when the drain pass ends (empty queue or a 0 byte).
    bool assembleNext();
    void storeByte(std::uint8_t byte);
    void completeFrame();
    void noteNoise(const std::uint8_t* bytes, std::size_t count);
    void flushNoise();

    SerialPort& port_;
    LinkBuffers& buffers_;
    LoaderMode& loaderMode_;
    ReceiveLoopHost& host_;
    std::unique_ptr<Timer> assemblerTimer_;
    std::deque<std::uint8_t> queue_;
    EchoFilter echo_;
    // Bytes dropped outside frames since the last report, while monitoring.
    std::vector<std::uint8_t> noise_;
    bool readerEnabled_ = false;
    bool assemblerEnabled_ = false;
    bool draining_ = false;
    int inFrame_ = 0;
    int endFlag_ = 0;
    int characterIndex_ = 0;
};

} // namespace tl7r
