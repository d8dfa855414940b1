#pragma once

#include "core/foundation/form_model.h"
#include "core/util/signal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tl7r {

// The line monitor: the bytes and complete frames received lately. A shift of monitoring
// at full speed is hundreds of millions of bytes, more than anyone scrolls back through, so
// only the newest million bytes are kept, and the frames among them; the oldest go in
// batches, so the lists shrink at their top seldom. Bytes are kept as bytes and frames as
// one text with offsets; entry texts are made when asked.
class TDataRSForm : public FormModel {
public:
    static constexpr const char* kStartCaption = "Начать прием";
    static constexpr const char* kStopCaption = "Остановить прием";
    // Bytes kept, and characters of frame text kept.
    static constexpr std::size_t kKeptBytes = 1'000'000;
    // How far the lists may run over before their oldest entries go.
    static constexpr std::size_t kDropBatch = 64 * 1024;

    TDataRSForm();

    // Handlers
    void RSDataRecivClick();
    void ClearButtonClick();
    // Also runs whenever the window is hidden, whoever hides it.
    void FormClose();

    // Fed by the line while monitoring.
    void AddByte(std::uint8_t byte);
    void AddFrame(const std::uint8_t* text, std::size_t length);

    bool monitoring() const { return monitoring_; }
    const std::string& RSDataRecivCaption() const { return buttonCaption_; }
    const std::string& AdrBO() const { return address_; }
    const std::string& MsgNum() const { return command_; }

    // LineRSMemo: one entry of two upper-case hex digits per byte.
    std::size_t byteEntryCount() const { return bytes_.size(); }
    std::string byteEntry(std::size_t index) const;
    // DataRS: one entry per frame, its text as received.
    std::size_t frameEntryCount() const { return frameEnds_.size(); }
    std::string frameEntry(std::size_t index) const;
    // How many of the oldest entries have gone since the last clear: entry i of now was
    // entry i + dropped before, which a view needs to keep its rows in step.
    std::size_t byteEntriesDropped() const { return bytesDropped_; }
    std::size_t frameEntriesDropped() const { return framesDropped_; }

    // Entries were added; views batch these instead of redrawing per byte.
    Signal<> entriesAdded;
    // The lists were emptied.
    Signal<> entriesCleared;
    // The line reports bytes and frames only while monitoring: they cost per byte.
    Signal<bool> monitoringChanged;

private:
    void setMonitoring(bool on);
    void dropOldBytes();
    void dropOldFrames();

    bool shown_ = false;
    bool monitoring_ = false;
    std::string buttonCaption_ = kStartCaption;
    std::string address_;
    std::string command_;
    std::vector<std::uint8_t> bytes_;
    std::string frameText_;
    std::vector<std::size_t> frameEnds_;
    std::size_t bytesDropped_ = 0;
    std::size_t framesDropped_ = 0;
};

} // namespace tl7r
