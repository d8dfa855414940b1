#include "faults.h"

#include <charconv>
#include <stdexcept>

namespace tl7r::sim {

namespace {

unsigned parseEvery(std::string_view name, std::string_view count) {
    unsigned value = 0;
    const auto* end = count.data() + count.size();
    const auto [ptr, ec] = std::from_chars(count.data(), end, value);
    if (count.empty() || ec != std::errc{} || ptr != end || value == 0) {
        throw std::invalid_argument("fault " + std::string(name) +
                                    ": N must be a whole number >= 1");
    }
    return value;
}

void rejectCount(std::string_view name, bool hasCount) {
    if (hasCount) {
        throw std::invalid_argument("fault " + std::string(name) + " takes no :N");
    }
}

} // namespace

void addFault(FaultPlan& plan, std::string_view faultText) {
    const auto colon = faultText.find(':');
    const bool hasCount = colon != std::string_view::npos;
    const auto name = faultText.substr(0, colon);
    const auto count = hasCount ? faultText.substr(colon + 1) : std::string_view{"1"};
    if (name == "noise") {
        rejectCount(name, hasCount);
        plan.noise = true;
    } else if (name == "loader-y") {
        rejectCount(name, hasCount);
        plan.loaderReady = true;
    } else if (name == "bad-lrc") {
        plan.badLrcEvery = parseEvery(name, count);
    } else if (name == "drop-answers") {
        plan.dropAnswersEvery = parseEvery(name, count);
    } else {
        throw std::invalid_argument("unknown fault: " + std::string(faultText));
    }
}

std::string faultHelp() {
    return "  noise             a few garbage bytes (printable, CR, LF; never ':' or NUL)\n"
           "                    before every frame\n"
           "  bad-lrc[:N]       corrupt the LRC of every Nth frame sent (default: all)\n"
           "  drop-answers[:N]  leave out every Nth frame sent (default: all)\n"
           "  loader-y          after CMD71 the loader sends 'Y' 0.5 s later\n";
}

FaultInjector::FaultInjector(FaultPlan plan, std::uint32_t seed) : plan_(plan), random_(seed) {}

std::string FaultInjector::wireText(const Transmissions& transmissions) {
    std::string text;
    for (const auto& transmission : transmissions) {
        if (const auto* frame = std::get_if<Frame>(&transmission)) {
            text += frameText(*frame);
        } else {
            text += static_cast<char>(std::get<LoaderSignal>(transmission).byte);
        }
    }
    return text;
}

std::string FaultInjector::frameText(const Frame& frame) {
    ++framesSent_;
    if (isNth(framesSent_, plan_.dropAnswersEvery)) {
        return {};
    }
    Bytes bytes = frameBytes(frame);
    if (isNth(framesSent_, plan_.badLrcEvery)) {
        // Any change of the LRC leaves a non-zero sum, which is all a receiver checks.
        bytes.back() = static_cast<std::uint8_t>(bytes.back() + 1);
    }
    return (plan_.noise ? noiseText() : std::string{}) + lineText(bytes);
}

// Garbage a receiver must skip: no ':' (it would open a frame), no NUL, and no 'Y'
// (in loader mode the configurator would take it for the loader's signal).
std::string FaultInjector::noiseText() {
    static constexpr std::string_view alphabet = "\r\n\r\n !#%&*+-./0123456789=?@ABCDEFGHJKLMNOPQR"
                                                 "STUVWXZ[]^_abcdefghijklmnopqrstuvwxyz~";
    std::uniform_int_distribution<std::size_t> length(1, 6);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string noise(length(random_), ' ');
    for (auto& c : noise) {
        c = alphabet[pick(random_)];
    }
    return noise;
}

} // namespace tl7r::sim
