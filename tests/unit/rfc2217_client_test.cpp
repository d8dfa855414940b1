#include "core/link/rfc2217_client.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tl7r {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace telnet;

constexpr std::uint8_t kCom = kComPortOption;
constexpr std::uint8_t kEcho = 1;
constexpr std::uint8_t kSuppressGoAhead = 3;
constexpr std::uint8_t kTerminalType = 24;

struct Received {
    Bytes data;
    Bytes reply;
};

Received feed(Rfc2217Client& client, const Bytes& bytes) {
    Received got;
    client.receive(bytes, got.data, got.reply);
    return got;
}

// A client that has made its offers, as every connection starts.
Rfc2217Client started() {
    Rfc2217Client client;
    Bytes offers;
    client.start(offers);
    return client;
}

TEST(Rfc2217ClientTest, TheOffersAndEachLineSettingGoOutAsTheseBytes) {
    Bytes offers;
    Rfc2217Client client;
    client.start(offers);
    EXPECT_EQ(offers, (Bytes{kIac, kWill, kCom, kIac, kWill, kBinary, kIac, kDo, kBinary}));

    const struct Case {
        const char* name;
        std::function<void(Bytes&)> make;
        Bytes expected;
    } cases[] = {
        {"9600",
         [](Bytes& out) { Rfc2217Client::setLine(9600, out); },
         {kIac, kSb, kCom, 1, 0x00, 0x00, 0x25, 0x80, kIac, kSe}},
        {"19200",
         [](Bytes& out) { Rfc2217Client::setLine(19200, out); },
         {kIac, kSb, kCom, 1, 0x00, 0x00, 0x4B, 0x00, kIac, kSe}},
        {"115200",
         [](Bytes& out) { Rfc2217Client::setLine(115200, out); },
         {kIac, kSb, kCom, 1, 0x00, 0x01, 0xC2, 0x00, kIac, kSe}},
        // A speed with a byte 0xFF in it: doubled inside the subnegotiation.
        {"0x00FF00FF",
         [](Bytes& out) { Rfc2217Client::setLine(0x00FF00FF, out); },
         {kIac, kSb, kCom, 1, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, kIac, kSe}},
        {"purge",
         [](Bytes& out) { Rfc2217Client::purge(out); },
         {kIac, kSb, kCom, 12, 3, kIac, kSe}},
    };
    // After the speed, always the rest of the frame format: 8 data bits, no parity, one stop
    // bit, no flow control.
    const Bytes format{kIac, kSb, kCom, 2, 8, kIac, kSe, kIac, kSb, kCom, 3, 1, kIac, kSe,
                       kIac, kSb, kCom, 4, 1, kIac, kSe, kIac, kSb, kCom, 5, 1, kIac, kSe};
    for (const auto& c : cases) {
        Bytes out;
        c.make(out);
        Bytes expected = c.expected;
        if (std::string(c.name) != "purge") {
            expected.insert(expected.end(), format.begin(), format.end());
        }
        EXPECT_EQ(out, expected) << c.name;
    }
}

// Binary loader bytes, CR and LF included, go through untouched: 0xFF is doubled on the way
// out and made single again on the way in, and nothing else changes.
TEST(Rfc2217ClientTest, EveryByteValuePassesBothWaysWithOnly0xFFDoubled) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i) {
        all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    Bytes sent;
    Rfc2217Client::encodeData(all, sent);
    ASSERT_EQ(sent.size(), 257u);
    EXPECT_EQ(Bytes(sent.begin(), sent.end() - 2), Bytes(all.begin(), all.end() - 1));
    EXPECT_EQ(sent[255], 0xFF);
    EXPECT_EQ(sent[256], 0xFF);

    const Bytes twice{0xFF, 0xFF, 0xFF, 0xFF};
    Bytes doubled;
    Rfc2217Client::encodeData(Bytes{0xFF, 0xFF}, doubled);
    EXPECT_EQ(doubled, twice);

    auto client = started();
    const Received got = feed(client, sent);
    EXPECT_EQ(got.data, all);
    EXPECT_TRUE(got.reply.empty());
    EXPECT_EQ(feed(client, twice).data, (Bytes{0xFF, 0xFF}));
}

// The server's stream as a gateway sends it: its answers to our offers, an offer of its own,
// its replies to the settings and a line-state note among the unit's bytes.
const Bytes kServerStream{
    ':',  '0',   kIac,  kDo, kCom, '1',  kIac, kWill, kBinary, kIac, kDo,  kBinary, 0xFF - 0, 0xFF,
    kIac, kWill, kEcho, 'A', kIac, kSb,  kCom, 101,   0x00,    0x01, 0xC2, 0x00,    kIac,     kSe,
    kIac, kSb,   kCom,  102, 8,    kIac, kSe,  kIac,  kSb,     kCom, 106,  0x60,    kIac,     kSe,
    kIac, kSb,   kCom,  101, 0x00, 0xFF, 0xFF, 0x00,  0x00,    kIac, kSe,  '\r',    '\n'};

TEST(Rfc2217ClientTest, TheServersWordsAreTakenApartFromTheDataWhereverTheStreamIsSplit) {
    auto whole = started();
    const Received expected = feed(whole, kServerStream);
    EXPECT_EQ(expected.data, (Bytes{':', '0', '1', 0xFF, 'A', '\r', '\n'}));
    EXPECT_EQ(expected.reply, (Bytes{kIac, kDont, kEcho}));
    EXPECT_EQ(whole.comPort(), Rfc2217Client::Agreement::Agreed);
    EXPECT_TRUE(whole.binaryIn());
    EXPECT_TRUE(whole.binaryOut());
    // The last word on the speed counts; a 0xFF in it came doubled.
    EXPECT_EQ(whole.serverLine().baudRate, 0x00FF0000u);
    EXPECT_EQ(whole.serverLine().dataSize, 8);
    EXPECT_EQ(whole.serverLine().lineState, 0x60);

    for (std::size_t split = 1; split < kServerStream.size(); ++split) {
        auto client = started();
        Received got = feed(
            client, Bytes(kServerStream.begin(), kServerStream.begin() + static_cast<long>(split)));
        const Received rest = feed(
            client, Bytes(kServerStream.begin() + static_cast<long>(split), kServerStream.end()));
        got.data.insert(got.data.end(), rest.data.begin(), rest.data.end());
        got.reply.insert(got.reply.end(), rest.reply.begin(), rest.reply.end());
        EXPECT_EQ(got.data, expected.data) << "split at " << split;
        EXPECT_EQ(got.reply, expected.reply) << "split at " << split;
        EXPECT_EQ(client.serverLine().baudRate, 0x00FF0000u) << "split at " << split;
        EXPECT_EQ(client.comPort(), Rfc2217Client::Agreement::Agreed) << "split at " << split;
    }

    auto byteByByte = started();
    Received got;
    for (const std::uint8_t byte : kServerStream) {
        const Received one = feed(byteByByte, {byte});
        got.data.insert(got.data.end(), one.data.begin(), one.data.end());
        got.reply.insert(got.reply.end(), one.reply.begin(), one.reply.end());
    }
    EXPECT_EQ(got.data, expected.data);
    EXPECT_EQ(got.reply, expected.reply);
}

TEST(Rfc2217ClientTest, AServerThatRefusesTheComPortOptionIsTold) {
    const struct Case {
        const char* name;
        Bytes server;
    } cases[] = {
        {"DONT", {kIac, kDont, kCom}},
        {"WONT", {kIac, kWont, kCom}},
        {"agreed, then withdrawn", {kIac, kDo, kCom, kIac, kDont, kCom}},
    };
    for (const auto& c : cases) {
        auto client = started();
        const Received got = feed(client, c.server);
        EXPECT_EQ(client.comPort(), Rfc2217Client::Agreement::Refused) << c.name;
        EXPECT_TRUE(got.data.empty()) << c.name;
    }
    // Withdrawn after it was agreed, the server hears that we stop.
    auto client = started();
    EXPECT_EQ(feed(client, {kIac, kDo, kCom, kIac, kDont, kCom}).reply, (Bytes{kIac, kWont, kCom}));
}

// Every option but ours is refused once; an answer to our own offer, or an offer of a state
// already in force, gets no answer, so neither side can echo the other for ever.
TEST(Rfc2217ClientTest, OtherOptionsAreRefusedOnceAndNothingIsAnsweredTwice) {
    auto client = started();
    const Bytes offers{kIac, kWill, kEcho,         kIac, kWill, kSuppressGoAhead,
                       kIac, kDo,   kTerminalType, kIac, kDo,   kEcho};
    EXPECT_EQ(feed(client, offers).reply, (Bytes{kIac, kDont, kEcho, kIac, kDont, kSuppressGoAhead,
                                                 kIac, kWont, kTerminalType, kIac, kWont, kEcho}));
    EXPECT_TRUE(feed(client, offers).reply.empty()) << "offered again";

    // Answers to our offers, then the same again.
    const Bytes answers{kIac, kDo, kCom, kIac, kDo, kBinary, kIac, kWill, kBinary};
    EXPECT_TRUE(feed(client, answers).reply.empty());
    EXPECT_TRUE(feed(client, answers).reply.empty());
    EXPECT_EQ(client.comPort(), Rfc2217Client::Agreement::Agreed);

    // A server that asks first for what we would offer gets our yes, once.
    Rfc2217Client fresh;
    EXPECT_EQ(feed(fresh, {kIac, kDo, kCom, kIac, kWill, kBinary, kIac, kDo, kCom}).reply,
              (Bytes{kIac, kWill, kCom, kIac, kDo, kBinary}));
    EXPECT_EQ(fresh.comPort(), Rfc2217Client::Agreement::Agreed);

    // Binary taken back by the server: acknowledged once; the data still passes as it is.
    EXPECT_EQ(feed(client, {kIac, kWont, kBinary, kIac, kWont, kBinary}).reply,
              (Bytes{kIac, kDont, kBinary}));
    EXPECT_FALSE(client.binaryIn());
    EXPECT_EQ(feed(client, {'\r', 0, '\n'}).data, (Bytes{'\r', 0, '\n'}));
}

TEST(Rfc2217ClientTest, ACommandInsideASubnegotiationEndsItAndIsTaken) {
    auto client = started();
    const Received got = feed(client, {kIac, kSb, kCom, 101, 0, kIac, kWill, kEcho, 'x', kIac, kSb,
                                       kCom, 102, 8, kIac, kSe, 'y'});
    EXPECT_EQ(got.data, (Bytes{'x', 'y'}));
    EXPECT_EQ(got.reply, (Bytes{kIac, kDont, kEcho}));
    EXPECT_FALSE(client.serverLine().baudRate.has_value());
    EXPECT_EQ(client.serverLine().dataSize, 8);
}

} // namespace
} // namespace tl7r
