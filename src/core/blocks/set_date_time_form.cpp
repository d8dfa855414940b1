#include "core/blocks/set_date_time_form.h"

#include "core/protocol/commands.h"

namespace tl7r {
namespace {

constexpr const char* kReadWhat = "Дата и время БО";
constexpr const char* kSetWhat = "Синхронизация даты и времени";

} // namespace

TSetDateTimeForm::TSetDateTimeForm(const BlockServices& services)
    : FormModel("TSetDateTimeForm", "Настройка даты и времени"), services_(services),
      timer_(services.timers.createTimer()) {
    // However the dialog is closed, the polling stops with it.
    changed.connect([this] {
        const bool closed = wasVisible_ && !visible();
        wasVisible_ = visible();
        if (closed) {
            FormClose();
        }
    });
    timer_->setInterval(kTimerIntervalMs);
    timer_->setHandler(services.guard.wrap([this] { DateTimeTimerTimer(); }));
    timer_->start();
}

TSetDateTimeForm::~TSetDateTimeForm() = default;

void TSetDateTimeForm::setCheckTimeBO(bool on) {
    if (CheckTimeBO != on) {
        CheckTimeBO = on;
        changed.notify();
    }
}

void TSetDateTimeForm::MMDateTimeClick() {
    setCheckTimeBO(true);
    Show();
}

void TSetDateTimeForm::FormClose() {
    setCheckTimeBO(false);
}

void TSetDateTimeForm::DateTimeTimerTimer() {
    if (CheckTimeBO) {
        askTime(true);
    }
    lblPCTime = clock_record::PcText(services_.clock.now());
    changed.notify();
}

void TSetDateTimeForm::GetTimeBOClick() {
    services_.guard.run([this] { askTime(false); });
}

// Polls fail quietly and a newer one replaces one still queued: the next comes a second
// later anyway. The user's own read is told when it fails.
void TSetDateTimeForm::askTime(bool polling) {
    ExchangeRequest request;
    request.command = cmd::CMD78;
    request.what = kReadWhat;
    request.background = polling;
    if (polling) {
        request.retries = 0;
    }
    request.onAnswer = [this](const Answer& answer) { HandleCMD78Answer(answer); };
    services_.engine.submit(std::move(request));
}

void TSetDateTimeForm::SetDateTimeClick() {
    services_.guard.run([this] {
        ExchangeRequest request;
        request.command = cmd::CMD77;
        // Taken when the request goes out: one queued behind a table transfer would set
        // the unit's clock to a moment long gone.
        request.dataAtSending = [this] {
            const auto record = clock_record::SetRequest(services_.clock.now());
            return std::vector<std::uint8_t>(record.begin(), record.end());
        };
        request.what = kSetWhat;
        request.onAnswer = [this](const Answer& answer) { HandleCMD77Answer(answer); };
        services_.engine.submit(std::move(request));
    });
}

void TSetDateTimeForm::HandleCMD77Answer(const Answer&) {
    services_.prompts.inform(kMessageCaption, "Синхронизация завершена", PromptIcon::Information);
}

void TSetDateTimeForm::HandleCMD78Answer(const Answer& answer) {
    ShowUnitDateTime(answer);
}

void TSetDateTimeForm::ShowUnitDateTime(const Answer& answer) {
    TimeBO = clock_record::UnitText(answer.data);
    changed.notify();
}

} // namespace tl7r
