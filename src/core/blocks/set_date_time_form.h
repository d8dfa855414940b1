#pragma once

#include "core/blocks/block_pattern.h"
#include "core/blocks/clock_record.h"
#include "core/foundation/form_model.h"
#include "core/platform/timer.h"
#include "core/protocol/answer.h"

#include <memory>
#include <optional>
#include <string>

namespace tl7r {

// "Настройка даты и времени": the PC's clock beside the unit's, the unit's polled every
// second while asked for, and set from the PC.
class TSetDateTimeForm : public FormModel {
public:
    static constexpr int kTimerIntervalMs = 1000;

    explicit TSetDateTimeForm(const BlockServices& services);
    ~TSetDateTimeForm() override;

    // Starts the dialog's timer, which runs from here to the end whether shown or not.
    const Timer* DateTimeTimer() const { return timer_.get(); }

    std::string lblPCTime = clock_record::kUnknown;
    std::string TimeBO = clock_record::kUnknown;
    bool CheckTimeBO = false;
    void setCheckTimeBO(bool on);

    // Handlers
    void MMDateTimeClick();
    void DateTimeTimerTimer();
    void GetTimeBOClick();
    void SetDateTimeClick();
    void CloseBtnClick() { Hide(); }
    void FormClose();

    void HandleCMD77Answer(const Answer& answer);
    void HandleCMD78Answer(const Answer& answer);
    void ShowUnitDateTime(const Answer& answer);

private:
    void askTime(bool polling);

    BlockServices services_;
    std::unique_ptr<Timer> timer_;
    bool wasVisible_ = false;
};

} // namespace tl7r
