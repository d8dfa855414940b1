#pragma once

#include "core/blocks/block_catalogue.h"
#include "core/foundation/handler_guard.h"
#include "core/platform/prompts.h"
#include "core/protocol/exchange_engine.h"
#include "core/settings/default_settings_image.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tl7r {

// Finds what the unit holds differently from a settings image without reading the whole
// image: the signature of every signed block first (one short exchange each), then only the
// blocks whose signature differs, each read proven by the signature it was asked for, and at
// the end the signature of the whole image, which tells whether anything outside the blocks
// differs too.
class BlockSurvey {
public:
    static constexpr const char* kReadDiffers =
        "Прочитанный блок не совпадает с сигнатурой КРТ. Сравните настройки заново.";

    struct Result {
        std::uint8_t address = 0;
        // The file's image with the differing blocks as the unit holds them.
        SettingsImage unit{};
        std::vector<BlockId> read;
        std::size_t signed_ = 0;
        // The unit's whole-image signature is that of `unit`: nothing outside the blocks
        // differs.
        bool wholeMatches = false;
    };
    using Done = std::function<void(const Result&)>;

    BlockSurvey(Exchanges& engine, Prompts& prompts, const HandlerGuard& guard);
    ~BlockSurvey();
    BlockSurvey(const BlockSurvey&) = delete;
    BlockSurvey& operator=(const BlockSurvey&) = delete;

    // False while a survey runs.
    bool Start(const SettingsImage& file, Done done);
    void Cancel();
    bool running() const { return running_; }

private:
    void submit(ExchangeRequest request, const std::string& what);
    void askSignature();
    void readNext();
    void readTablePage(int page);
    void blockRead(const std::vector<std::uint8_t>& region);
    void askWhole();
    void end();

    Exchanges& engine_;
    Prompts& prompts_;
    const HandlerGuard& guard_;
    bool running_ = false;
    ExchangeEngine::Id exchange_ = 0;
    Done done_;
    Result result_;
    std::vector<BlockId> blocks_;
    std::size_t next_ = 0;
    std::vector<std::uint16_t> unitSignatures_;
    std::vector<std::uint8_t> table_;
};

} // namespace tl7r
