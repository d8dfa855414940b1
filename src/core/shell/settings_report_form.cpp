/*
 * Makes the settings report in a chain of exchanges: MakeReport reads the file, askIdentity asks
 * the unit about itself, askSignature goes through the signed blocks one at a time, and finish
 * hands out the document. Each answer starts the next request, so only one is in flight. run_ is
 * the state of the whole chain: it is set while a report is under way, and callbacks that find it
 * empty do nothing.
 */
#include "core/shell/settings_report_form.h"

#include "core/blocks/block_catalogue.h"
#include "core/blocks/settings_report.h"
#include "core/foundation/handler_guard.h"
#include "core/platform/file_paths.h"
#include "core/settings/settings_file.h"
#include "core/shell/krt_info_form.h"
#include "core/shell/unit_identity.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace tl7r {
namespace {

// Pads with zeros to a fixed width, so day 5 of month 3 at 7:09 starts with 05.03 and ends with
// 07:09.
std::string dateTimeText(const LocalDateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", t.day, t.month, t.year, t.hour,
                  t.minute);
    return text;
}

std::string identityText(const UnitIdentity& identity) {
    return "ПО от " + identity.firmwareDate + ", версия " + identity.version + ", " +
           identity.identifier + ", " + identity.fileName;
}

} // namespace

// One report on its way: the file's image, the header so far and what each block's
// signature said. Requests in flight capture only this, never the form's later state.
struct TSettingsReportForm::Run {
    Output output = Output::Pdf;
    SettingsImage image{};
    ReportHeader header;
    // The order in which signatures are asked for; matches grows in the same order, so matches[i]
    // is the verdict on blocks[i].
    std::vector<BlockId> blocks = SignedBlocks();
    std::vector<BlockMatch> matches;
    // The exchange submitted last, kept so that Interrupt can cancel it.
    Exchanges::Id pending = 0;
};

TSettingsReportForm::TSettingsReportForm(Parts parts) : parts_(parts) {}

// The callbacks of a pending exchange capture this form, so it is cancelled before the form goes.
TSettingsReportForm::~TSettingsReportForm() {
    Interrupt();
}

void TSettingsReportForm::Interrupt() {
    if (run_) {
        // The id is copied because the reset destroys it. run_ is emptied before the cancel, so a
        // stop reported from within cancel finds no run and makes no report.
        const Exchanges::Id pending = run_->pending;
        run_.reset();
        parts_.line.cancel(pending);
    }
}

std::string TSettingsReportForm::MissingFileText(const std::filesystem::path& file) {
    return "Файл с настройками " + Utf8OfPath(file) +
           " отсутствует. Отчёт о настройке не составлен: сначала прочитайте настройки из КРТ.";
}

void TSettingsReportForm::MakeReport(Output output) {
    if (run_) {
        return;
    }
    const std::string addressText = parts_.line.unitAddress().text();
    const std::uint8_t address = parts_.line.unitAddress().byte();
    const std::filesystem::path file =
        SettingsFileName(PathFromUtf8(parts_.settingsFolder), address);
    // With an error code the check does not throw; a path that cannot be examined counts as
    // missing.
    std::error_code error;
    // The report is of what was set; a default file made up here would record nothing.
    if (!std::filesystem::exists(file, error)) {
        parts_.prompts.inform(kMessageCaption, MissingFileText(file), PromptIcon::Information);
        return;
    }
    // Built in a local and moved to run_ only after the file is read: a failed read leaves
    // asking() false, and the next click can try again.
    auto run = std::make_unique<Run>();
    run->output = output;
    if (!InformSettingsFileResult(parts_.prompts, ReadWholeSettingsFile(file, run->image))) {
        return;
    }
    run->header.unitAddress = addressText;
    run->header.dateTime = dateTimeText(parts_.clock.now());
    run->header.line = parts_.line.isOpen() ? parts_.line.portName() + ", " +
                                                  std::to_string(parts_.line.baudRate()) + " бит/с"
                                            : kLineClosed;
    // finish and askIdentity both work on run_, so it must be in place before either is called.
    // With the port closed, reportReady is raised before MakeReport returns.
    run_ = std::move(run);
    if (!parts_.line.isOpen()) {
        finish(false);
        return;
    }
    askIdentity();
}

void TSettingsReportForm::askIdentity() {
    ExchangeRequest request;
    request.command = TfrmKRTInfo::kCMD81;
    request.what = "Информация о блоке КРТ";
    request.onAnswer = [this](const Answer& answer) {
        if (!run_) {
            return;
        }
        run_->header.unitInfo = identityText(DecodeUnitIdentity(answer));
        askSignature(0);
    };
    // A silent unit is said once, in the status bar and in the report, not in a box.
    request.onStop = [this](const ExchangeStop&) {
        if (run_) {
            finish(false);
        }
    };
    run_->pending = parts_.line.submit(std::move(request));
}

// The index is also the number of blocks already done. With three blocks, indexes 0, 1 and 2 each
// send a request, and index 3 ends the chain with a full comparison.
void TSettingsReportForm::askSignature(std::size_t index) {
    showProgress(index);
    if (index == run_->blocks.size()) {
        finish(true);
        return;
    }
    const BlockId id = run_->blocks[index];
    ExchangeRequest request;
    request.command = EntryOf(id.kind).signatureCommand;
    request.data = NumberRequestData(id);
    request.minAnswerData = SignatureAnswerData(id);
    request.what = BlockName(id);
    request.onAnswer = [this, id, index](const Answer& answer) {
        if (!run_) {
            return;
        }
        // The block's own bytes are cut out of the file image, and the signature computed over
        // them is compared with the one in the unit's answer. Exactly one verdict is added per
        // answer, which keeps matches in step with blocks.
        const BlockPlace place = PlaceOf(id);
        const auto region =
            std::span<const std::uint8_t>(run_->image).subspan(place.offset, place.size);
        run_->matches.push_back(UnitSignature(id, answer) == SignatureOf(id, region)
                                    ? BlockMatch::Matched
                                    : BlockMatch::Differs);
        askSignature(index + 1);
    };
    request.onStop = [this](const ExchangeStop&) {
        if (run_) {
            finish(false);
        }
    };
    run_->pending = parts_.line.submit(std::move(request));
}

void TSettingsReportForm::showProgress(std::size_t done) {
    parts_.statusBar.setText(panel::kMessage, "Сигнатуры блоков: " + std::to_string(done) + " из " +
                                                  std::to_string(run_->blocks.size()));
}

// Half a comparison would pass for a whole one on paper: a unit that falls silent part way
// leaves every block not compared.
void TSettingsReportForm::finish(bool compared) {
    // Taking the run out first makes asking() false before listeners are told, so a handler of
    // reportReady may start another report.
    const std::unique_ptr<Run> run = std::move(run_);
    if (!compared) {
        // The port is looked at again because it may have closed since the start. If it is still
        // open, the silence text replaces even an identity received earlier.
        const bool open = parts_.line.isOpen();
        if (open) {
            run->header.unitInfo = kUnitSilent;
        }
        parts_.statusBar.setText(panel::kMessage, open ? kNotComparedSilent : kNotComparedClosed);
        run->matches.clear();
    } else {
        parts_.statusBar.setText(panel::kMessage, "");
    }
    const auto& blocks = run->blocks;
    const auto& matches = run->matches;
    // A block without a signature is not in blocks, so the search ends at blocks.size(). With
    // three blocks and three verdicts that is index 3, which is past matches and gives
    // NotCompared. After the clear above, every block ends that way.
    const ReportDocument document = SettingsReport(run->image, run->header, [&](BlockId id) {
        const auto at = std::find(blocks.begin(), blocks.end(), id);
        const auto index = static_cast<std::size_t>(at - blocks.begin());
        return index < matches.size() ? matches[index] : BlockMatch::NotCompared;
    });
    reportReady.notify(document, run->output);
}

} // namespace tl7r
