/*
 * Speaks the client side of Telnet with the com port option, working on byte buffers only: the
 * caller moves the bytes to and from the connection. Start offers the options, and receive then
 * splits incoming bytes into line data, option verbs and subnegotiations, appending what must be
 * sent back to reply. The verbs settle the state of each option and with it comPort_, while the
 * server's subnegotiations fill serverLine_. Parser and option states last between calls, so bytes
 * must be fed in the order they arrived.
 */
#include "core/link/rfc2217_client.h"

namespace tl7r {

using namespace telnet;

// receive never lets sub_ grow past this size, so collecting a subnegotiation does not reallocate.
Rfc2217Client::Rfc2217Client() {
    sub_.reserve(kLongestSub);
}

void Rfc2217Client::start(Bytes& out) {
    const std::uint8_t offers[] = {kIac, kWill, kComPortOption, kIac, kWill, kBinary,
                                   kIac, kDo,   kBinary};
    out.insert(out.end(), std::begin(offers), std::end(offers));
    // WantYes marks an offer as pending, so negotiate takes the server's DO or WILL as the answer
    // to it and sends nothing back. The com port option is offered for our side only; binary is
    // asked for in both directions.
    local_[kComPortOption] = State::WantYes;
    local_[kBinary] = State::WantYes;
    remote_[kBinary] = State::WantYes;
    comPort_ = Agreement::Asked;
}

// The rate goes out high byte first: 9600 is 0x2580 and is sent as 00 00 25 80. Nothing here looks
// at comPort_, so whether the server has agreed is for the caller to check.
void Rfc2217Client::setLine(std::uint32_t baudRate, Bytes& out) {
    const std::uint8_t baud[] = {
        static_cast<std::uint8_t>(baudRate >> 24), static_cast<std::uint8_t>(baudRate >> 16),
        static_cast<std::uint8_t>(baudRate >> 8), static_cast<std::uint8_t>(baudRate)};
    subnegotiation(ComPortCommand::SetBaudRate, baud, out);
    subnegotiation(ComPortCommand::SetDataSize, std::span(&kDataBits8, 1), out);
    subnegotiation(ComPortCommand::SetParity, std::span(&kParityNone, 1), out);
    subnegotiation(ComPortCommand::SetStopSize, std::span(&kStopBits1, 1), out);
    subnegotiation(ComPortCommand::SetControl, std::span(&kNoFlowControl, 1), out);
}

void Rfc2217Client::purge(Bytes& out) {
    subnegotiation(ComPortCommand::PurgeData, std::span(&kPurgeBoth, 1), out);
}

void Rfc2217Client::subnegotiation(ComPortCommand command, std::span<const std::uint8_t> value,
                                   Bytes& out) {
    out.push_back(kIac);
    out.push_back(kSb);
    out.push_back(kComPortOption);
    out.push_back(static_cast<std::uint8_t>(command));
    encodeData(value, out);
    out.push_back(kIac);
    out.push_back(kSe);
}

// A data byte equal to IAC must be doubled, or the server would read it as the start of a command.
// This holds for subnegotiation values too: a rate of 65280 is sent as 00 00 FF FF 00.
void Rfc2217Client::encodeData(std::span<const std::uint8_t> data, Bytes& out) {
    for (const std::uint8_t byte : data) {
        out.push_back(byte);
        if (byte == kIac) {
            out.push_back(kIac);
        }
    }
}

// The state is kept in parse_, verb_ and sub_, so a command split between two reads resumes with
// the next call. Output is appended, and data and reply keep what they already held.
void Rfc2217Client::receive(std::span<const std::uint8_t> bytes, Bytes& data, Bytes& reply) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t byte = bytes[i];
        switch (parse_) {
        case Parse::Data:
            if (byte == kIac) {
                parse_ = Parse::Iac;
            } else {
                data.push_back(byte);
            }
            break;
        case Parse::Iac:
            parse_ = Parse::Data;
            if (byte == kIac) {
                // The doubled IAC folds back into one data byte, undoing encodeData.
                data.push_back(kIac);
            } else if (byte >= kWill && byte <= kDont) {
                // The four verbs have consecutive codes, so a range test finds them. The option is
                // the next byte, which may come only with the next call, hence verb_.
                verb_ = byte;
                parse_ = Parse::Verb;
            } else if (byte == kSb) {
                sub_.clear();
                parse_ = Parse::Sub;
            }
            // Anything else (NOP, GA, a break) carries nothing for the line.
            break;
        case Parse::Verb:
            parse_ = Parse::Data;
            negotiate(verb_, byte, reply);
            break;
        case Parse::Sub:
            if (byte == kIac) {
                parse_ = Parse::SubIac;
            } else if (sub_.size() < kLongestSub) {
                sub_.push_back(byte);
            }
            break;
        case Parse::SubIac:
            if (byte == kIac) {
                if (sub_.size() < kLongestSub) {
                    sub_.push_back(kIac);
                }
                parse_ = Parse::Sub;
            } else if (byte == kSe) {
                subnegotiated();
                parse_ = Parse::Data;
            } else {
                // A subnegotiation cut short by another command: dropped, the command taken.
                parse_ = Parse::Iac;
                // Steps back so that the same byte is read again as the one after IAC. At i == 0
                // the unsigned index wraps and the loop's ++i brings it back to 0.
                --i;
            }
            break;
        }
    }
}

bool Rfc2217Client::weDo(std::uint8_t option) {
    return option == kComPortOption || option == kBinary;
}

// The com port option is missing here because it is ours to perform: a server offering it with
// WILL gets DONT.
bool Rfc2217Client::theyMay(std::uint8_t option) {
    return option == kBinary;
}

// Each option is refused at most once per side; a server repeating its request then gets silence,
// which leaves the state at No as before.
void Rfc2217Client::answerOnce(std::uint8_t verb, std::uint8_t option, Bytes& reply) {
    auto& refused = verb == kWont ? refusedLocal_ : refusedRemote_;
    if (refused[option]) {
        return;
    }
    refused[option] = true;
    reply.insert(reply.end(), {kIac, verb, option});
}

// An answer to our own request is never answered again, and a request for the state an option
// is already in is ignored, so two sides cannot echo each other for ever.
void Rfc2217Client::negotiate(std::uint8_t verb, std::uint8_t option, Bytes& reply) {
    const bool comPort = option == kComPortOption;
    switch (verb) {
    case kWill:
        if (comPort) {
            remoteComPortOffered_ = true; // the server's own side, not its answer to us
        }
        if (remote_[option] == State::WantYes) {
            remote_[option] = State::Yes;
        } else if (remote_[option] == State::No) {
            if (theyMay(option)) {
                remote_[option] = State::Yes;
                reply.insert(reply.end(), {kIac, kDo, option});
            } else {
                answerOnce(kDont, option, reply);
            }
        }
        break;
    case kWont:
        // Only the end of an option in use is confirmed. From WantYes the WONT is itself the
        // answer to our DO, so the state just falls to No.
        if (remote_[option] == State::Yes) {
            reply.insert(reply.end(), {kIac, kDont, option});
        }
        remote_[option] = State::No;
        // Some gateways say WONT where DONT is meant.
        if (comPort && local_[option] == State::WantYes && !remoteComPortOffered_) {
            local_[option] = State::No;
            comPort_ = Agreement::Refused;
        }
        break;
    case kDo:
        if (local_[option] == State::WantYes) {
            local_[option] = State::Yes;
        } else if (local_[option] == State::No) {
            if (weDo(option)) {
                local_[option] = State::Yes;
                reply.insert(reply.end(), {kIac, kWill, option});
            } else {
                answerOnce(kWont, option, reply);
            }
        }
        // Runs after the state change above, so it covers both the answer to our offer and a DO
        // the server sent first.
        if (comPort && local_[option] == State::Yes) {
            comPort_ = Agreement::Agreed;
        }
        break;
    case kDont:
        if (local_[option] == State::Yes) {
            reply.insert(reply.end(), {kIac, kWont, option});
        }
        // Must come before the state is set to No below. It also withdraws an agreement reached
        // earlier, while a DONT for an option already off leaves comPort_ alone.
        if (comPort && local_[option] != State::No) {
            comPort_ = Agreement::Refused;
        }
        local_[option] = State::No;
        break;
    default:
        break;
    }
}

void Rfc2217Client::subnegotiated() {
    // Needs the option, the command and at least one value byte. The server's replies carry the
    // client's command code raised by kServerReply, so codes up to that value are not replies and
    // are ignored.
    if (sub_.size() < 3 || sub_[0] != kComPortOption || sub_[1] <= kServerReply) {
        return;
    }
    const auto command = static_cast<ComPortCommand>(sub_[1] - kServerReply);
    const std::uint8_t value = sub_[2];
    // A code outside the enumeration matches no case and changes nothing.
    switch (command) {
    case ComPortCommand::SetBaudRate:
        // Option, command and four rate bytes make six; a shorter reply leaves the rate known
        // before. The bytes 00 00 25 80 give 0x25 * 256 + 0x80 = 9600.
        if (sub_.size() >= 6) {
            serverLine_.baudRate = (std::uint32_t{sub_[2]} << 24) | (std::uint32_t{sub_[3]} << 16) |
                                   (std::uint32_t{sub_[4]} << 8) | std::uint32_t{sub_[5]};
        }
        break;
    case ComPortCommand::SetDataSize:
        serverLine_.dataSize = value;
        break;
    case ComPortCommand::SetParity:
        serverLine_.parity = value;
        break;
    case ComPortCommand::SetStopSize:
        serverLine_.stopSize = value;
        break;
    case ComPortCommand::SetControl:
        serverLine_.control = value;
        break;
    case ComPortCommand::NotifyLineState:
        serverLine_.lineState = value;
        break;
    case ComPortCommand::NotifyModemState:
        serverLine_.modemState = value;
        break;
    // The reply to a purge only confirms it and holds no line setting to store.
    case ComPortCommand::PurgeData:
        break;
    }
}

} // namespace tl7r
