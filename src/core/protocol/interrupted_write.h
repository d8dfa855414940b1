#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace tl7r {

// Page numbers as runs, in the order given: "0–41", "3, 7–9".
std::string PageRunsText(std::span<const std::size_t> pages);

// What a paged write stopped half-way left in the unit, for the user who stopped it. `what`
// names the write ("Запись настроек в КРТ"); `pages` are its pages in the order they go, the
// first `confirmed` of them acknowledged by the unit; `nextOnLine`: the one after them had gone
// out and its acknowledgement had not come, so the unit may or may not have taken it.
std::string InterruptedWriteText(const std::string& what, std::span<const std::size_t> pages,
                                 std::size_t confirmed, bool nextOnLine);

} // namespace tl7r
