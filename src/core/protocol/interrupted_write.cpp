/*
 * Turns a page list and a count of confirmed pages into Russian sentences that tell the user which
 * pages were confirmed, which one is in doubt and which were not sent.
 */
#include "core/protocol/interrupted_write.h"

#include <algorithm>

namespace tl7r {

std::string PageRunsText(std::span<const std::size_t> pages) {
    std::string text;
    std::size_t i = 0;
    while (i < pages.size()) {
        std::size_t end = i;
        // A run goes on only while the next page is exactly one higher, so a gap, a step back or a
        // duplicate starts a new run: 5, 5, 6 gives "5, 5–6".
        while (end + 1 < pages.size() && pages[end + 1] == pages[end] + 1) {
            ++end;
        }
        if (!text.empty()) {
            text += ", ";
        }
        text += std::to_string(pages[i]);
        if (end > i) {
            text += "–" + std::to_string(pages[end]);
        }
        i = end + 1;
    }
    return text;
}

namespace {

// "Страница 5" or "Страницы 3–7", to begin a sentence.
std::string pagesSubject(std::span<const std::size_t> pages) {
    return (pages.size() == 1 ? "Страница " : "Страницы ") + PageRunsText(pages);
}

} // namespace

std::string InterruptedWriteText(const std::string& what, std::span<const std::size_t> pages,
                                 std::size_t confirmed, bool nextOnLine) {
    // first() and subspan() need a count within the span; a larger one would be undefined
    // behaviour.
    confirmed = std::min(confirmed, pages.size());
    const auto done = pages.first(confirmed);
    std::string text = what + " прервана.";
    if (done.empty()) {
        text += " КРТ не подтвердил ни одной страницы.";
    } else {
        text += std::string(done.size() == 1 ? " КРТ подтвердил запись страницы "
                                             : " КРТ подтвердил запись страниц ") +
                PageRunsText(done) + " (" + std::to_string(done.size()) + " из " +
                std::to_string(pages.size()) + ").";
    }
    // With pages 0 to 9, confirmed 3 and nextOnLine set, page 3 is the one in doubt and rest
    // shrinks to 4–9.
    auto rest = pages.subspan(confirmed);
    if (nextOnLine && !rest.empty()) {
        text += " Страница " + std::to_string(rest.front()) +
                " отправлена, но не подтверждена: КРТ мог её записать, а мог и не получить.";
        rest = rest.subspan(1);
    }
    if (!rest.empty()) {
        text +=
            " " + pagesSubject(rest) + (rest.size() == 1 ? " не отправлена." : " не отправлены.");
    }
    return text;
}

} // namespace tl7r
