#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tl7r {

// Many RS-485 converters hand every byte the PC sends straight back. Such a copy of the
// request has a valid LRC and the request's command byte, so left alone it would pass for
// the unit's answer (or, for CMD50, for a status answer without data). The copy of the
// frame sent last is dropped when it arrives before that request's answer.
//
// Some answers repeat their request byte for byte (on/off switches, reset), and on a
// converter that does not echo such an answer looks like an echo. The filter therefore
// learns from the traffic whether this line echoes: an answer that comes without a copy in
// front of it says no, a copy followed by the answer says yes. Until it knows, the copy of a
// request whose answer may repeat it is taken as the answer (it reads the same either way);
// should a second copy follow, the line echoes and that one goes no further, so the answer
// is handled once. Any other copy is taken for the echo.
class EchoFilter {
public:
    enum class LineEchoes { Unknown, Yes, No };

    void setEnabled(bool enabled);
    // The unit answers command with the very bytes of the request.
    void setAnswerRepeatsRequest(std::uint8_t command) { repeating_.set(command); }
    bool enabled() const { return enabled_; }
    LineEchoes lineEchoes() const { return echoes_; }

    // text: the frame as written, ':' through CR LF.
    void frameSent(const std::uint8_t* text, std::size_t length);
    // A complete frame received; true when it is the echo and must go no further.
    bool takeEcho(const std::uint8_t* text, std::size_t length);
    // Another port, maybe another converter: nothing is known of it.
    void reset();

private:
    bool answersSent(const std::uint8_t* text, std::size_t length) const;

    bool enabled_ = true;
    LineEchoes echoes_ = LineEchoes::Unknown;
    // The frame sent last, while neither its copy nor its answer has come.
    std::string awaited_;
    // The copy dropped for the frame sent last, while its answer has not come.
    std::string dropped_;
    // The copy taken as the answer while it is not known whether the line echoes.
    std::string taken_;
    std::bitset<256> repeating_;
    int sentCommand_ = -1;
};

} // namespace tl7r
