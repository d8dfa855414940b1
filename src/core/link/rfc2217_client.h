#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tl7r {

namespace telnet {
inline constexpr std::uint8_t kSe = 240;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kComPortOption = 44;
} // namespace telnet

// Commands of the com port option as the client sends them; the server answers each with
// the same code plus kServerReply.
enum class ComPortCommand : std::uint8_t {
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    PurgeData = 12,
};

// The client side of a serial line behind an RFC 2217 gateway, as bytes only: what to send
// to negotiate and set the line, and the server's stream taken apart into the unit's data
// and the server's own words. The socket is someone else's.
class Rfc2217Client {
public:
    using Bytes = std::vector<std::uint8_t>;
    static constexpr std::uint8_t kServerReply = 100;
    // Values of the settings this line uses.
    static constexpr std::uint8_t kDataBits8 = 8;
    static constexpr std::uint8_t kParityNone = 1;
    static constexpr std::uint8_t kStopBits1 = 1;
    static constexpr std::uint8_t kNoFlowControl = 1;
    static constexpr std::uint8_t kPurgeBoth = 3;

    enum class Agreement { Asked, Agreed, Refused };

    // What the server last said of its line; empty until it says.
    struct ServerLine {
        std::optional<std::uint32_t> baudRate;
        std::optional<std::uint8_t> dataSize;
        std::optional<std::uint8_t> parity;
        std::optional<std::uint8_t> stopSize;
        std::optional<std::uint8_t> control;
        std::optional<std::uint8_t> lineState;
        std::optional<std::uint8_t> modemState;
    };

    Rfc2217Client();

    // Our offers: the com port option, and binary both ways so that CR and 0xFF pass as data.
    void start(Bytes& out);
    // The line at baudRate, 8 data bits, no parity, 1 stop bit, no flow control. Only once the
    // option is agreed: a server may take a subnegotiation before that for garbage.
    static void setLine(std::uint32_t baudRate, Bytes& out);
    // Drops what the gateway holds for the line in both directions.
    static void purge(Bytes& out);
    static void subnegotiation(ComPortCommand command, std::span<const std::uint8_t> value,
                               Bytes& out);
    // The unit's bytes as they go in the stream: 0xFF doubled.
    static void encodeData(std::span<const std::uint8_t> data, Bytes& out);

    // Takes the server's bytes as they arrive, split anywhere: the unit's bytes go to data,
    // the answers our side owes the server to reply.
    void receive(std::span<const std::uint8_t> bytes, Bytes& data, Bytes& reply);

    Agreement comPort() const { return comPort_; }
    bool binaryOut() const { return local_[telnet::kBinary] == State::Yes; }
    bool binaryIn() const { return remote_[telnet::kBinary] == State::Yes; }
    const ServerLine& serverLine() const { return serverLine_; }

private:
    enum class State : std::uint8_t { No, WantYes, Yes };
    enum class Parse : std::uint8_t { Data, Iac, Verb, Sub, SubIac };
    // A subnegotiation longer than any the option has is cut; the rest is dropped.
    static constexpr std::size_t kLongestSub = 16;

    void negotiate(std::uint8_t verb, std::uint8_t option, Bytes& reply);
    void answerOnce(std::uint8_t verb, std::uint8_t option, Bytes& reply);
    void subnegotiated();
    static bool weDo(std::uint8_t option);
    static bool theyMay(std::uint8_t option);

    std::array<State, 256> local_{};
    std::array<State, 256> remote_{};
    // Each refusal goes once: a server that offers again what we refused is not answered.
    std::array<bool, 256> refusedLocal_{};
    std::array<bool, 256> refusedRemote_{};
    bool remoteComPortOffered_ = false;
    Agreement comPort_ = Agreement::Asked;
    ServerLine serverLine_;
    Parse parse_ = Parse::Data;
    std::uint8_t verb_ = 0;
    Bytes sub_;
};

} // namespace tl7r
