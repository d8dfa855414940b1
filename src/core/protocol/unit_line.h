#pragma once

#include "core/foundation/handler_guard.h"
#include "core/link/line_lights.h"
#include "core/link/link_buffers.h"
#include "core/link/loader_mode.h"
#include "core/link/receive_loop.h"
#include "core/link/serial_link.h"
#include "core/link/unit_address.h"
#include "core/platform/clock.h"
#include "core/platform/prompts.h"
#include "core/platform/serial_port.h"
#include "core/platform/timer.h"
#include "core/protocol/answer.h"
#include "core/protocol/answer_dispatcher.h"
#include "core/protocol/exchange_engine.h"
#include "core/protocol/request_builders.h"
#include "core/util/signal.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tl7r {

// One frame on the line as a value. The spans live only as long as the notification.
struct LineFrame {
    enum class Direction : std::uint8_t { Sent, Received };
    enum class Verdict : std::uint8_t {
        Valid,
        // Failed its check: no address, command or data can be trusted, so none are given.
        Garbled,
        // The converter's copy of the request just sent, dropped.
        Echo,
    };

    Direction direction = Direction::Received;
    LocalDateTime time;
    Verdict verdict = Verdict::Valid;
    std::uint8_t address = 0;
    // The request's command, or the answer byte (bit 7 set for a refusal).
    std::uint8_t command = 0;
    std::span<const std::uint8_t> data;
    // As it went over the wire, ':' through CR LF.
    std::span<const std::uint8_t> text;
};

// The unit on its serial line: the port, the receive loop with its echo filter, the
// dispatcher and the exchange engine, wired once for every front end. Requests go in
// through submit; everything that happens on the line comes out as notifications, and the
// front end decides what to show, ask and remember of it.
class UnitLine final : public Exchanges, private ReceiveLoopHost {
public:
    struct Parts {
        SerialPort& port;
        TimerFactory& timers;
        // The engine's messages about requests that failed, and the question before a
        // request would take the unit out of its loader.
        Prompts& prompts;
        const Clock& clock;
    };
    using Handler = AnswerDispatcher::Handler;

    explicit UnitLine(Parts parts);
    ~UnitLine() override;
    UnitLine(const UnitLine&) = delete;
    UnitLine& operator=(const UnitLine&) = delete;

    // Port. A port that opens is read from at once; portOpened hears of it.
    PortOpenResult open(const std::string& port, const std::string& baud);
    // The port last opened, at its speed, or the same adapter under a new name.
    bool reopen(const std::string& newName = {});
    // On purpose, unlike a loss: portClosed hears of it.
    void close();
    bool isOpen() const { return link_.isOpen(); }
    // Bytes that arrive are read and assembled into frames.
    bool receiving() const { return receiveLoop_.isReceiving(); }
    // Part of a frame has arrived and waits for the rest.
    bool assembling() const { return receiveLoop_.inFrame() != 0; }
    // The port last opened, open or not.
    const std::string& portName() const { return link_.portName(); }
    // 0 while no port is open.
    int baudRate() const { return link_.baudRate(); }
    // What a gateway on a network adds to every answer's time; 0 on a cable.
    int roundTripMs() const { return link_.roundTripMs(); }

    // Exchanges: one on the line at a time, matched, timed out, retried.
    Id submit(ExchangeRequest request) override { return engine_.submit(std::move(request)); }
    void cancel(Id id) override { engine_.cancel(id); }
    bool onLine(Id id) const override { return engine_.onLine(id); }
    void report(const ExchangeStop& stop, const std::string& what) override {
        engine_.report(stop, what);
    }
    void cancelAll() { engine_.cancelAll(); }
    // The program ends: every exchange stops quietly, and nothing more is sent.
    void shutDown() { engine_.close(); }
    bool busy() const { return engine_.busy(); }
    void setRetries(int retries) { engine_.setRetries(retries); }
    int retries() const { return engine_.retries(); }

    // A request no exchange waits for: its answer, if any, goes to the unasked subscribers.
    void send(std::uint8_t command, std::span<const std::uint8_t> data = {});
    // Answers no exchange waits for, by answer byte (a refusal has its own, bit 7 set).
    void subscribeUnasked(std::uint8_t answerByte, Handler handler) {
        dispatcher_.route(answerByte, std::move(handler));
    }
    bool subscribed(std::uint8_t answerByte) const { return dispatcher_.routes(answerByte); }

    // Bytes that are no frame, such as the one that takes the unit out of its loader. False
    // when the port took nothing.
    bool writeRaw(std::span<const std::uint8_t> bytes) { return link_.writeRaw(bytes); }
    // The answer to the unit's loaderSignal: from now on it waits for the programmer, and
    // every request first asks to take it back to work.
    void acknowledgeLoader();
    // Drop the copy of each request an echoing RS-485 converter hands back.
    void setDropEcho(bool on) { receiveLoop_.echoFilter().setEnabled(on); }
    // What the line has shown of itself so far: whether it hands requests back.
    EchoFilter::LineEchoes lineEchoes() const { return receiveLoop_.echoFilter().lineEchoes(); }
    // Bytes, raw frames and noise are reported only while monitoring: they cost per byte.
    void setMonitoring(bool on) { receiveLoop_.monitorFlag = on; }
    bool monitoring() const { return receiveLoop_.monitorFlag; }

    // The state of the line the windows show and change.
    UnitAddress& unitAddress() { return unitAddress_; }
    LoaderMode& loaderMode() { return loaderMode_; }
    LineLights& lights() { return lights_; }

    // Every frame written, and every complete frame received, checked or not.
    Signal<const LineFrame&> frameSent;
    Signal<const LineFrame&> frameReceived;
    // Every answer that passed the check, before the exchange or subscriber it goes to.
    Signal<const Answer&> answerChecked;
    // While monitoring: each byte read, each complete frame text before the echo filter,
    // and bytes dropped outside any frame.
    Signal<std::uint8_t> rawByte;
    Signal<std::span<const std::uint8_t>> rawFrame;
    Signal<std::span<const std::uint8_t>> noise;
    Signal<> portOpened;
    Signal<> portClosed;
    // A port asked for, or asked for again, did not open: the line stays without one.
    Signal<> openFailed;
    // The port failed (the system's reason given) and has been closed. Told before the
    // exchanges it broke stop, so a box about the loss comes before theirs.
    Signal<const std::string&> portLost;
    // The unit's 'Y' in loader mode.
    Signal<> loaderSignal;

private:
    void loaderSignalReceived() override { loaderSignal.notify(); }
    void monitorByte(std::uint8_t byte) override { rawByte.notify(byte); }
    void monitorFrame(const std::uint8_t* text, std::size_t length) override {
        rawFrame.notify({text, length});
    }
    void monitorNoise(const std::uint8_t* bytes, std::size_t length) override {
        noise.notify({bytes, length});
    }
    void frameAssembled(std::size_t textLength) override;
    void echoDropped(const std::uint8_t* text, std::size_t length) override;
    void sent(std::span<const std::uint8_t> text);
    void lost(const std::string& reason);
    // Decodes a copy of text into decoded_ and fills frame from it; false when it fails.
    static bool decode(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& into,
                       LineFrame& frame);

    Parts parts_;
    HandlerGuard guard_;
    LineLights lights_;
    LoaderMode loaderMode_;
    UnitAddress unitAddress_;
    std::unique_ptr<LinkBuffers> buffers_;
    SerialLink link_;
    ReceiveLoop receiveLoop_;
    RequestBuilders requests_;
    ExchangeEngine engine_;
    AnswerDispatcher dispatcher_;
    // Frames are decoded here, so the text stays as it came for whoever reads it after.
    std::vector<std::uint8_t> decoded_;
    // Apart: a handler still reading an answer may send the next request.
    std::vector<std::uint8_t> sentDecoded_;
};

} // namespace tl7r
