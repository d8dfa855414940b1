#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tl7r {

// Many RS-485 converters hand every byte the PC sends straight back. Such a copy of the
// request has a valid LRC and the request's command byte, so left alone it would pass for
// the unit's answer (or, for CMD50, for a status answer without data). The copy of the
// frame sent last is dropped when it arrives before that request's answer; a request's own
// copy is never its answer.
//
// Some answers may repeat their request byte for byte (on/off switches, reset, an
// acknowledgement whose content nothing reads), and on a converter that does not echo such
// an answer looks like an echo. The filter therefore learns from the traffic whether this
// line echoes: the copy of a request whose answer cannot repeat it says yes at once, an
// answer that comes without a copy in front of it says no. Before a request of the first
// kind goes out on a line not yet known, the line sends a harmless probe (see unsureOf).
// Should a copy of such a request still arrive unknown, it is taken as the answer (it reads
// the same either way); should a second copy follow, the line echoes and that one goes no
// further, so the answer is handled once.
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
    // Whether a copy of a request of this command, sent now, could not be told from its answer.
    bool unsureOf(std::uint8_t command) const {
        return enabled_ && echoes_ == LineEchoes::Unknown && repeating_.test(command);
    }
    // A probe sent while unsure has ended: had the line echoed, its copy would have come.
    void probeEnded();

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
