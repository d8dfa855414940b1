// The processing unit as seen from the serial line: bytes from the configurator go in,
// frames and loader bytes come out. Time is passed in by the caller so tests can run the
// unit through minutes of activity without waiting.
#pragma once

#include "ack_form.h"
#include "calendar.h"
#include "line_frames.h"
#include "measurement_bytes.h"
#include "measurement_source.h"
#include "transmission.h"

#include "core/settings/block_kinds.h"
#include "core/settings/default_settings_image.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

namespace tl7r::sim {

namespace command {
constexpr std::uint8_t status = 50;
constexpr std::uint8_t measurementSwitch = 51;
constexpr std::uint8_t measurement = 52;
constexpr std::uint8_t enterLoader = 71;
constexpr std::uint8_t reset = 72;
constexpr std::uint8_t activeMode = 76;
constexpr std::uint8_t sensorSearch = 79;
constexpr std::uint8_t unitInfo = 81;
constexpr std::uint8_t changeAddress = 82;
constexpr std::uint8_t writePage = 86;
constexpr std::uint8_t readPage = 87;
constexpr std::uint8_t imageSignature = 88;
constexpr std::uint8_t writeConstants = 53;
constexpr std::uint8_t readConstants = 54;
constexpr std::uint8_t constantsSignature = 55;
constexpr std::uint8_t writeCommon = 65;
constexpr std::uint8_t readCommon = 66;
constexpr std::uint8_t commonSignature = 67;
constexpr std::uint8_t setClock = 77;
constexpr std::uint8_t readClock = 78;
constexpr std::uint8_t minimumAutoSet = 98;
constexpr std::uint8_t writeTablePage = 59;
constexpr std::uint8_t readTablePage = 60;
constexpr std::uint8_t tableSignature = 61;
constexpr std::uint8_t writeErrorTable = 62;
constexpr std::uint8_t readErrorTable = 63;
constexpr std::uint8_t errorTableSignature = 64;
constexpr std::uint8_t writeRelays = 68;
constexpr std::uint8_t readRelays = 69;
constexpr std::uint8_t relaySignature = 70;
} // namespace command

// Reasons of a refused minimum auto-setting, and of a refused block format.
namespace refusal {
constexpr std::uint8_t noReading = 1;
constexpr std::uint8_t negativeCd2 = 2;
constexpr std::uint8_t blockFormat = 0x20;
} // namespace refusal

namespace loader_byte {
constexpr std::uint8_t ready = 'Y';
constexpr std::uint8_t programmerReply = 0x40;
constexpr std::uint8_t leave = 'E';
} // namespace loader_byte

using ChannelMask = std::uint8_t; // bit i stands for channel i + 1

constexpr ChannelMask allChannels = 0xFF;

struct UnitConfig {
    std::uint8_t address = 1;
    bool activeAtPowerOn = false;
    bool announcesLoaderReady = false;
    std::chrono::milliseconds loaderReadyDelay{500};
    ChannelMask silentChannels = 0;
    RecordFormat recordFormat = RecordFormat::Full;
    // A real bus takes many seconds to scan; the default keeps tests and demos quick.
    std::chrono::milliseconds searchDuration{2000};
    // Records as a working plant shows them: a sensor settling, one unplugged, alarms, and
    // all three record lengths. Off, every record is valid and of recordFormat.
    bool mixedRecords = false;
    // In the mix, channel 7 reports like the others instead of "not connected".
    bool allConnected = false;
    SettingsImage image = DefaultSettingsImage();
    // What the acknowledgements and the unread bytes of read answers carry.
    AckForm ackForm = AckForm::Full;
};

// What CMD81 reports about the firmware.
namespace firmware {
constexpr std::uint8_t day = 14;
constexpr std::uint8_t month = 3;
constexpr std::uint8_t year = 24;
constexpr std::uint8_t version = 7;
constexpr std::string_view identifier = "TL7-RBO-SIM-000-V07";
} // namespace firmware

// Speed code a found sensor reports: 2 stands for 9600 baud.
constexpr std::uint8_t sensorSpeedCode = 2;

class UnitModel {
public:
    using Millis = std::chrono::milliseconds;

    // Unasked records are spread over the second so the eight channels do not arrive in a burst.
    static constexpr Millis activeRecordSpacing{1000 / kChannelCount};

    UnitModel(UnitConfig config, MeasurementSource& source, Calendar calendar, Millis now);

    Transmissions receive(std::string_view bytes, Millis now);
    Transmissions tick(Millis now);

    // When tick() has something to send next, if anything is pending at all.
    std::optional<Millis> nextDeadline() const;

    ChannelMask polledChannels() const { return polledChannels_; }
    bool activeMode() const { return active_; }
    bool inLoader() const { return loader_.has_value(); }
    bool programmerReplied() const { return loader_ && loader_->programmerReplied; }
    std::uint8_t address() const { return config_.address; }
    bool searching() const { return search_.has_value(); }
    const SettingsImage& image() const { return config_.image; }
    // How often each command was carried out (answered, not refused or ignored): a request
    // sent again after a lost or late answer is carried out again.
    unsigned timesApplied(std::uint8_t command) const;
    const std::map<std::uint8_t, unsigned>& appliedCounts() const { return applied_; }

    // Progress steps of a search, in percent; the last one carries the sensor list.
    static constexpr std::uint8_t searchSteps[] = {0, 20, 40, 60, 80, 100};

private:
    using Answer = std::optional<Frame>;
    using Handler = Answer (UnitModel::*)(const Frame& request, Millis now);

    struct LoaderState {
        Millis enteredAt{};
        bool readySent = false;
        bool programmerReplied = false;
    };

    struct SearchState {
        Millis startedAt{};
        std::size_t nextStep = 0;
    };

    // What the unit does on a block's write, read and signature request.
    struct BlockHandlers {
        Handler write;
        Handler read;
        Handler signature;
    };

    static const std::map<std::uint8_t, Handler>& commandTable();
    static constexpr BlockHandlers blockHandlers(BlockKind kind);
    static constexpr bool handlesEveryBlock();

    Answer onStatus(const Frame& request, Millis now);
    Answer onMeasurementSwitch(const Frame& request, Millis now);
    Answer onMeasurement(const Frame& request, Millis now);
    Answer onEnterLoader(const Frame& request, Millis now);
    Answer onReset(const Frame& request, Millis now);
    Answer onActiveMode(const Frame& request, Millis now);
    Answer onSensorSearch(const Frame& request, Millis now);
    Answer onUnitInfo(const Frame& request, Millis now);
    Answer onChangeAddress(const Frame& request, Millis now);
    Answer onWritePage(const Frame& request, Millis now);
    Answer onReadPage(const Frame& request, Millis now);
    Answer onImageSignature(const Frame& request, Millis now);
    // Configuration blocks and the clock: unit_blocks.cpp.
    Answer onWriteConstants(const Frame& request, Millis now);
    Answer onReadConstants(const Frame& request, Millis now);
    Answer onConstantsSignature(const Frame& request, Millis now);
    Answer onWriteCommon(const Frame& request, Millis now);
    Answer onReadCommon(const Frame& request, Millis now);
    Answer onCommonSignature(const Frame& request, Millis now);
    Answer onSetClock(const Frame& request, Millis now);
    Answer onReadClock(const Frame& request, Millis now);
    Answer onMinimumAutoSet(const Frame& request, Millis now);
    // Calibration and extended tables, instrumental error tables, relays: unit_tables.cpp.
    Answer onWriteTablePage(const Frame& request, Millis now);
    Answer onReadTablePage(const Frame& request, Millis now);
    Answer onTableSignature(const Frame& request, Millis now);
    Answer onWriteErrorTable(const Frame& request, Millis now);
    Answer onReadErrorTable(const Frame& request, Millis now);
    Answer onErrorTableSignature(const Frame& request, Millis now);
    Answer onWriteRelays(const Frame& request, Millis now);
    Answer onReadRelays(const Frame& request, Millis now);
    Answer onRelaySignature(const Frame& request, Millis now);
    Frame refuse(const Frame& request, Bytes data) const;
    DateTime clockNow() const;

    void acceptByte(char c, Millis now, Transmissions& out);
    void acceptLoaderByte(std::uint8_t byte, Millis now);
    void acceptFrameText(std::string_view text, Millis now, Transmissions& out);
    void powerOn(Millis now);
    void sendDueRecords(Millis now, Transmissions& out);
    void sendDueLoaderReady(Millis now, Transmissions& out);
    void sendDueSearchProgress(Millis now, Transmissions& out);
    Millis searchStepAt(std::size_t step) const;
    Frame searchFrame(std::uint8_t percent) const;
    bool answersChannel(int channel) const;
    Frame reply(const Frame& request, Bytes data) const;
    Frame recordFrame(int channel, Millis now);
    RecordFormat mixRecord(Measurement& measurement);

    UnitConfig config_;
    MeasurementSource& source_;
    Calendar calendar_;
    FrameAssembler assembler_;
    ChannelMask polledChannels_ = allChannels;
    bool active_ = false;
    Millis nextRecordAt_{};
    int nextActiveChannel_ = 0;
    std::optional<LoaderState> loader_;
    std::optional<SearchState> search_;
    std::array<unsigned, kChannelCount> recordsSent_{};
    // The humidity of the latest reading of each channel, for the minimum auto-setting.
    std::array<std::optional<double>, kChannelCount> latestHumidity_{};
    // How far the unit's clock was set away from its calendar.
    std::chrono::seconds clockOffset_{0};
    std::map<std::uint8_t, unsigned> applied_;
};

} // namespace tl7r::sim
