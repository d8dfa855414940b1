/*
 * Connects the signals of a line to a log, so that frames and noise become rows as they are
 * reported.
 */
#include "core/protocol/line_recording.h"

namespace tl7r {

void RecordLine(UnitLine& line, LineLog& log) {
    line.frameSent.connect([&line, &log](const LineFrame& frame) {
        // Asked at every frame, so monitoring can go on and off without connecting again.
        if (line.monitoring()) {
            log.addFrame(LineDirection::Sent, frame.text.data(), frame.text.size());
        }
    });
    line.frameReceived.connect([&line, &log](const LineFrame& frame) {
        if (!line.monitoring()) {
            return;
        }
        // Any other verdict is logged as received; addFrame() works out the frame's status itself.
        const LineDirection direction = frame.verdict == LineFrame::Verdict::Echo
                                            ? LineDirection::Echo
                                            : LineDirection::Received;
        log.addFrame(direction, frame.text.data(), frame.text.size());
    });
    line.noise.connect(
        [&log](std::span<const std::uint8_t> bytes) { log.addNoise(bytes.data(), bytes.size()); });
}

} // namespace tl7r
