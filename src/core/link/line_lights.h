#pragma once

#include "core/foundation/indicator_bar.h"
#include "core/platform/timer.h"

#include <memory>

namespace tl7r {

// The RX, TX and CRC lights: each stays lit for a while after the last event that lit it.
class LineLights {
public:
    static constexpr int kRxTxMilliseconds = 100;
    static constexpr int kCrcMilliseconds = 500;

    explicit LineLights(TimerFactory& timers);

    void lightRx() { light(RXBar, *RXBarTimer); }
    void lightTx() { light(TXBar, *TXBarTimer); }
    void lightCrc() { light(CRCFailedInicator, *CRCFailedTimer); }

    void RXBarTimerTimer() { dim(RXBar, *RXBarTimer); }
    void TXBarTimerTimer() { dim(TXBar, *TXBarTimer); }
    void CRCFailedTimerTimer() { dim(CRCFailedInicator, *CRCFailedTimer); }

    // Traffic lights up lime green like the design's RX light; a failed check lights red.
    IndicatorBar RXBar{"RXBar", "lime"};
    IndicatorBar TXBar{"TXBar", "lime"};
    IndicatorBar CRCFailedInicator{"CRCFailedInicator", "red"};

    std::unique_ptr<Timer> RXBarTimer;
    std::unique_ptr<Timer> TXBarTimer;
    std::unique_ptr<Timer> CRCFailedTimer;

private:
    static void light(IndicatorBar& bar, Timer& timer);
    static void dim(IndicatorBar& bar, Timer& timer);
};

} // namespace tl7r
