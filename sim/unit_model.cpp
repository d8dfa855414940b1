/*
 * Simulates the unit's side of the line: requests come in as bytes and answers go out as
 * transmissions. receive() gathers bytes into frames, looks up a handler by command and collects
 * its answer, while tick() sends what falls due with time: active records, search progress or the
 * loader's ready byte. nextDeadline() tells the caller when tick() will next have work. Once the
 * loader is entered, it takes over both incoming bytes and timed output until its leave byte
 * brings back powerOn(). Time comes in from the caller as an argument.
 */
#include "unit_model.h"

#include "core/settings/crc16.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tl7r::sim {

namespace {

constexpr std::uint8_t switchOff = 0x00;

// After a stall longer than this the unit does not try to catch up with missed records.
constexpr std::chrono::milliseconds maxRecordBacklog{1000};

// Bit 0 stands for channel 0, so mask 0b101 holds channels 0 and 2.
bool hasBit(ChannelMask mask, int channel) {
    return ((static_cast<unsigned>(mask) >> static_cast<unsigned>(channel)) & 1U) != 0;
}

} // namespace

// The starting state is set by powerOn(), the same path a reset takes. It reads config_, so it has
// to run after the members are initialised.
UnitModel::UnitModel(UnitConfig config, MeasurementSource& source, Calendar calendar, Millis now)
    : config_(config), source_(source), calendar_(std::move(calendar)) {
    powerOn(now);
}

// Every block of the list has its case (handlesEveryBlock() makes a missing one a build error,
// whatever the warnings); the table below takes its commands from there.
constexpr UnitModel::BlockHandlers UnitModel::blockHandlers(BlockKind kind) {
    switch (kind) {
    case BlockKind::Common:
        // The order is write, read, signature; commandTable() pairs these members with the block's
        // three commands.
        return {&UnitModel::onWriteCommon, &UnitModel::onReadCommon, &UnitModel::onCommonSignature};
    case BlockKind::Sensor:
        return {&UnitModel::onWriteConstants, &UnitModel::onReadConstants,
                &UnitModel::onConstantsSignature};
    case BlockKind::Table:
    case BlockKind::Extended:
        return {&UnitModel::onWriteTablePage, &UnitModel::onReadTablePage,
                &UnitModel::onTableSignature};
    case BlockKind::Errors:
        return {&UnitModel::onWriteErrorTable, &UnitModel::onReadErrorTable,
                &UnitModel::onErrorTableSignature};
    case BlockKind::Relays:
        return {&UnitModel::onWriteRelays, &UnitModel::onReadRelays, &UnitModel::onRelaySignature};
    }
    throw std::logic_error("block kind");
}

// A kind without its case reaches the throw, which no constant expression may.
constexpr bool UnitModel::handlesEveryBlock() {
    for (const BlockDescriptor& block : kBlockDescriptors) {
        // The result is dropped because evaluating the call is the whole test.
        static_cast<void>(blockHandlers(block.kind));
    }
    return true;
}

const std::map<std::uint8_t, UnitModel::Handler>& UnitModel::commandTable() {
    // Constant evaluation needs both constexpr functions defined by this point, so they must stay
    // above it.
    static_assert(handlesEveryBlock(), "the simulator answers every block of the list");
    // Built once, on the first call, and shared by all units; it holds member pointers and no
    // state of a particular unit.
    static const std::map<std::uint8_t, Handler> table = [] {
        std::map<std::uint8_t, Handler> commands{
            {command::status, &UnitModel::onStatus},
            {command::measurementSwitch, &UnitModel::onMeasurementSwitch},
            {command::measurement, &UnitModel::onMeasurement},
            {command::enterLoader, &UnitModel::onEnterLoader},
            {command::reset, &UnitModel::onReset},
            {command::activeMode, &UnitModel::onActiveMode},
            {command::sensorSearch, &UnitModel::onSensorSearch},
            {command::unitInfo, &UnitModel::onUnitInfo},
            {command::changeAddress, &UnitModel::onChangeAddress},
            {command::writePage, &UnitModel::onWritePage},
            {command::readPage, &UnitModel::onReadPage},
            {command::imageSignature, &UnitModel::onImageSignature},
            {command::setClock, &UnitModel::onSetClock},
            {command::readClock, &UnitModel::onReadClock},
            {command::minimumAutoSet, &UnitModel::onMinimumAutoSet},
        };
        // Kinds that share their commands, as the two kinds of table do, share the handlers.
        for (const BlockDescriptor& block : kBlockDescriptors) {
            const BlockHandlers handlers = blockHandlers(block.kind);
            // emplace() leaves an existing entry alone, so a second block kind with the same
            // commands changes nothing, and a block cannot displace one of the commands listed
            // above.
            commands.emplace(block.writeCommand, handlers.write);
            commands.emplace(block.readCommand, handlers.read);
            commands.emplace(block.signatureCommand, handlers.signature);
        }
        return commands;
    }();
    return table;
}

// Restores what a restart loses: the polled channels, active mode, loader, search and
// half-received text. The configuration with its address and image, the clock offset, the latest
// humidity and the counters are not touched, so they survive a reset.
void UnitModel::powerOn(Millis now) {
    polledChannels_ = allChannels;
    active_ = config_.activeAtPowerOn;
    // The first active record goes out one spacing after power-on, not at once.
    nextRecordAt_ = now + activeRecordSpacing;
    nextActiveChannel_ = 0;
    loader_.reset();
    search_.reset();
    assembler_.reset();
}

// Bytes may come in pieces of whatever size, since the assembler keeps an unfinished frame between
// calls. One call can also complete several frames and return several answers.
Transmissions UnitModel::receive(std::string_view bytes, Millis now) {
    Transmissions out;
    for (const char c : bytes) {
        acceptByte(c, now, out);
    }
    return out;
}

void UnitModel::acceptByte(char c, Millis now, Transmissions& out) {
    // Checked for each byte, because a frame earlier in the same call may have entered the loader;
    // the bytes after it then belong to the loader.
    if (loader_) {
        acceptLoaderByte(static_cast<std::uint8_t>(c), now);
        return;
    }
    if (const auto text = assembler_.push(c)) {
        acceptFrameText(*text, now, out);
    }
}

// The loader knows no frames: it only waits for the programmer's reply to its 'Y'
// or for the byte that sends it back to the working firmware.
void UnitModel::acceptLoaderByte(std::uint8_t byte, Millis now) {
    // Leaving works at any moment in the loader, even before the ready byte has gone out.
    // powerOn() clears loader_, so it must not be used after this call.
    if (byte == loader_byte::leave) {
        powerOn(now);
    } else if (byte == loader_byte::programmerReply && loader_->readySent) {
        loader_->programmerReplied = true;
    }
}

void UnitModel::acceptFrameText(std::string_view text, Millis now, Transmissions& out) {
    const auto request = parseFrame(text);
    // Damaged text and frames for another address are passed over in silence, as is an unknown
    // command below.
    if (!request || request->address != config_.address) {
        return;
    }
    const auto& table = commandTable();
    const auto handler = table.find(request->command);
    if (handler == table.end()) {
        return;
    }
    // Runs the handler, which may change the unit's state before returning its answer; nullopt
    // means that nothing is sent.
    auto answer = (this->*(handler->second))(*request, now);
    if (!answer) {
        return;
    }
    // A refusal carries the error bit and so differs from the request's command. Reads count here
    // as well as writes. The test comes before shapeAnswer(), so it judges the handler's own
    // answer.
    if (answer->command == request->command) {
        ++applied_[request->command];
    }
    out.emplace_back(shapeAnswer(config_.ackForm, *request, std::move(*answer)));
}

unsigned UnitModel::timesApplied(std::uint8_t command) const {
    // Looks up without inserting, and a command that has not been applied yet counts as 0.
    const auto found = applied_.find(command);
    return found == applied_.end() ? 0 : found->second;
}

// Takes the address as it is at the time of the call, which is why onChangeAddress() sets the new
// one first.
Frame UnitModel::reply(const Frame& request, Bytes data) const {
    return Frame{config_.address, request.command, std::move(data)};
}

UnitModel::Answer UnitModel::onStatus(const Frame& request, Millis) {
    return reply(request, {polledChannels_});
}

UnitModel::Answer UnitModel::onMeasurementSwitch(const Frame& request, Millis) {
    if (request.data.empty()) {
        return std::nullopt;
    }
    // The mask decides which channels the active stream sends. A direct measurement request does
    // not look at it, so a channel switched off here can still be asked.
    polledChannels_ = request.data[0];
    return reply(request, {polledChannels_});
}

UnitModel::Answer UnitModel::onMeasurement(const Frame& request, Millis now) {
    if (request.data.empty() || request.data[0] >= kChannelCount) {
        return std::nullopt;
    }
    const int channel = request.data[0];
    // A silent channel gives no answer, leaving the requester to run into its timeout.
    if (hasBit(config_.silentChannels, channel)) {
        return std::nullopt;
    }
    return recordFrame(channel, now);
}

UnitModel::Answer UnitModel::onEnterLoader(const Frame& request, Millis now) {
    // Bytes received from now on go to the loader, and the wait for the ready byte starts here.
    // The confirmation below still leaves as an ordinary frame.
    loader_ = LoaderState{now};
    search_.reset();
    assembler_.reset();
    return reply(request, {});
}

UnitModel::Answer UnitModel::onReset(const Frame& request, Millis now) {
    powerOn(now);
    return reply(request, {});
}

UnitModel::Answer UnitModel::onActiveMode(const Frame& request, Millis now) {
    if (request.data.empty()) {
        return std::nullopt;
    }
    // Any value other than 0 switches the stream on. The lines below restart it at channel 0, one
    // spacing from now, even if it was already running.
    active_ = request.data[0] != switchOff;
    nextRecordAt_ = now + activeRecordSpacing;
    nextActiveChannel_ = 0;
    return reply(request, {request.data[0]});
}

// The first step goes out at once as the answer; the rest follow as the bus scan proceeds.
// A second request starts the scan over.
UnitModel::Answer UnitModel::onSensorSearch(const Frame&, Millis now) {
    // Step 0 is the answer returned below, so the timed part begins with step 1.
    search_ = SearchState{now, 1};
    return searchFrame(searchSteps[0]);
}

// Spreads the steps evenly so that the last falls at startedAt plus the full duration. Multiplying
// before dividing keeps the whole-number rounding small: with five steps over 1000 ms, step 3 is
// due at 750 ms. A search must be running, since search_ is read unchecked.
UnitModel::Millis UnitModel::searchStepAt(std::size_t step) const {
    constexpr auto lastStep = std::size(searchSteps) - 1;
    return search_->startedAt +
           config_.searchDuration * static_cast<long>(step) / static_cast<long>(lastStep);
}

// Each channel that answers stands for one sensor on the bus, spread over the supply groups.
Frame UnitModel::searchFrame(std::uint8_t percent) const {
    Bytes data{percent};
    // The sensor list goes out with the final percentage alone; earlier steps consist of the
    // percentage byte.
    if (percent == searchSteps[std::size(searchSteps) - 1]) {
        Bytes sensors;
        for (int channel = 0; channel < kChannelCount; ++channel) {
            if (!hasBit(config_.silentChannels, channel)) {
                sensors.push_back(static_cast<std::uint8_t>(channel + 1));
                sensors.push_back(sensorSpeedCode);
                // The third byte has one bit set for the supply group, with four groups in turn:
                // channel 5 is reported as sensor 6 with 1 << 1 = 2.
                sensors.push_back(
                    static_cast<std::uint8_t>(1U << static_cast<unsigned>(channel % 4)));
            }
        }
        // A sensor takes three bytes, so this gives the number of sensors rather than of bytes.
        data.push_back(static_cast<std::uint8_t>(sensors.size() / 3));
        data.insert(data.end(), sensors.begin(), sensors.end());
    }
    return Frame{config_.address, command::sensorSearch, std::move(data)};
}

void UnitModel::sendDueSearchProgress(Millis now, Transmissions& out) {
    // Catches up on several steps if the last tick was long ago. search_ is tested first because
    // the body clears it after the final step, and searchStepAt() reads it.
    while (search_ && searchStepAt(search_->nextStep) <= now) {
        const auto step = search_->nextStep++;
        out.emplace_back(searchFrame(searchSteps[step]));
        if (search_->nextStep == std::size(searchSteps)) {
            search_.reset();
        }
    }
}

UnitModel::Answer UnitModel::onUnitInfo(const Frame& request, Millis) {
    Bytes data{firmware::day, firmware::month, firmware::year, firmware::version};
    data.insert(data.end(), firmware::identifier.begin(), firmware::identifier.end());
    data.push_back(0); // a reserved byte the configurator does not read
    return reply(request, std::move(data));
}

// The unit keeps the new address and already answers from it.
UnitModel::Answer UnitModel::onChangeAddress(const Frame& request, Millis) {
    if (request.data.empty()) {
        return std::nullopt;
    }
    config_.address = request.data[0];
    return reply(request, {config_.address});
}

// Requests for a page outside the image are not answered, as the unit's firmware does.
UnitModel::Answer UnitModel::onWritePage(const Frame& request, Millis) {
    // The size is tested first, so data[0] is not read from an empty request. Bytes beyond the
    // page are accepted and ignored.
    if (request.data.size() < 1 + layout::kPageSize || request.data[0] >= layout::kPageCount) {
        return std::nullopt;
    }
    const std::size_t page = request.data[0];
    // Skips the page number in front of the content; page 3 goes to the image from byte 3 *
    // kPageSize.
    std::copy_n(request.data.begin() + 1, layout::kPageSize,
                config_.image.begin() + static_cast<std::ptrdiff_t>(page * layout::kPageSize));
    return reply(request, {request.data[0]});
}

UnitModel::Answer UnitModel::onReadPage(const Frame& request, Millis) {
    if (request.data.empty() || request.data[0] >= layout::kPageCount) {
        return std::nullopt;
    }
    const std::size_t page = request.data[0];
    Bytes data{request.data[0]};
    const auto from = config_.image.begin() + static_cast<std::ptrdiff_t>(page * layout::kPageSize);
    data.insert(data.end(), from, from + layout::kPageSize);
    return reply(request, std::move(data));
}

UnitModel::Answer UnitModel::onImageSignature(const Frame& request, Millis) {
    // Covers the whole image, so a change to any block, CD2 from the auto-setting included, enters
    // this signature too.
    const std::uint16_t crc = CalcCrc16(config_.image);
    return reply(request, {static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)});
}

// Channel numbers below are the ones on the unit's front panel (index + 1).
RecordFormat UnitModel::mixRecord(Measurement& m) {
    // The number of earlier mixed records of this channel, 0 for the first. Counting per channel
    // keeps the patterns below independent of the order in which channels are asked.
    const unsigned n = recordsSent_.at(m.channel)++;
    switch (m.channel + 1) {
    case 2:
    case 5:
        return RecordFormat::WithoutTimeStamp;
    // Readings count from n = 0: n = 2 raises the minimum bit, n = 5 that bit shifted by one, n =
    // 8 shifted by two, and n = 11 starts again. The readings in between clear the alarms.
    case 3:
        // Every third reading crosses a limit, taking the three alarms in turn.
        m.alarms = n % 3 == 2 ? static_cast<std::uint8_t>(alarm::minimum << (n / 3 % 3)) : 0;
        return RecordFormat::Full;
    case 6:
        // A sensor that needs a second look each time before it delivers a value.
        if (n % 2 == 0) {
            // Falls on the even counts, so the first record waits and the second keeps the status
            // it was sampled with. A waiting record is not kept as the latest humidity.
            m.status = SensorStatus::WaitingForSensor;
        }
        return RecordFormat::Full;
    case 7:
        if (config_.allConnected) {
            return RecordFormat::Full;
        }
        m.status = SensorStatus::NotConnected;
        return RecordFormat::StatusOnly;
    case 8:
        // The fourth record, the eighth and so on report a lost signal.
        if (n % 4 == 3) {
            m.status = SensorStatus::NoSignal;
            return RecordFormat::StatusOnly;
        }
        return RecordFormat::Full;
    default:
        return RecordFormat::Full;
    }
}

Frame UnitModel::recordFrame(int channel, Millis now) {
    Measurement measurement = source_.sample(channel, now);
    RecordFormat format = config_.recordFormat;
    // With mixed records the channel's pattern picks the format, and the configured format has no
    // effect.
    if (config_.mixedRecords) {
        format = mixRecord(measurement);
    } else if (format == RecordFormat::StatusOnly) {
        // A status-only answer is how the unit reports a sensor it cannot read.
        measurement.status = SensorStatus::NoSignal;
    }
    // Remembers readings that carry a valid value, since onMinimumAutoSet() works from the last
    // one. Status-only records are left out because they deliver no humidity.
    if (measurement.status == SensorStatus::Valid && format != RecordFormat::StatusOnly) {
        latestHumidity_.at(static_cast<std::size_t>(channel)) = measurement.humidityPercent;
    }
    // The time stamp comes from the unit's own clock with its offset, not from the now that drives
    // the timing.
    return Frame{config_.address, command::measurement,
                 encodeRecord(measurement, format, clockNow())};
}

bool UnitModel::answersChannel(int channel) const {
    return hasBit(polledChannels_, channel) && !hasBit(config_.silentChannels, channel);
}

Transmissions UnitModel::tick(Millis now) {
    Transmissions out;
    // In the loader the stream and the search stand still; the ready byte is all that can go out.
    if (loader_) {
        sendDueLoaderReady(now, out);
    } else {
        if (active_) {
            sendDueRecords(now, out);
        }
        sendDueSearchProgress(now, out);
    }
    return out;
}

void UnitModel::sendDueRecords(Millis now, Transmissions& out) {
    // Restarting the schedule from now makes the loop below pass one slot instead of a burst. A
    // lag of exactly 1000 ms is still caught up.
    if (now - nextRecordAt_ > maxRecordBacklog) {
        nextRecordAt_ = now;
    }
    while (nextRecordAt_ <= now) {
        const int channel = nextActiveChannel_;
        // The turn and the time move on even if the channel does not answer. A silent or
        // switched-off channel thus leaves a gap in the stream, and the others keep their rhythm.
        nextActiveChannel_ = (channel + 1) % kChannelCount;
        nextRecordAt_ += activeRecordSpacing;
        if (answersChannel(channel)) {
            out.emplace_back(recordFrame(channel, now));
        }
    }
}

void UnitModel::sendDueLoaderReady(Millis now, Transmissions& out) {
    // readySent makes the announcement happen once per entry into the loader, however often tick()
    // is called.
    if (!config_.announcesLoaderReady || loader_->readySent ||
        now < loader_->enteredAt + config_.loaderReadyDelay) {
        return;
    }
    loader_->readySent = true;
    out.emplace_back(LoaderSignal{loader_byte::ready});
}

// Has to follow the same conditions as tick(); otherwise a caller that sleeps until this time
// would miss output. The time may already have passed, which means work is due now. nullopt means
// nothing will happen until more bytes arrive.
std::optional<UnitModel::Millis> UnitModel::nextDeadline() const {
    if (loader_) {
        if (config_.announcesLoaderReady && !loader_->readySent) {
            return loader_->enteredAt + config_.loaderReadyDelay;
        }
        return std::nullopt;
    }
    std::optional<Millis> next;
    if (active_) {
        next = nextRecordAt_;
    }
    if (search_) {
        const Millis step = searchStepAt(search_->nextStep);
        // With both the stream and a search running, the earlier time wins; tick() then sends what
        // is due and leaves the other for later.
        next = next ? std::min(*next, step) : step;
    }
    return next;
}

} // namespace tl7r::sim
