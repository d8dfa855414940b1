/*
 * Turns report data into the words and cells to be printed, leaving its input unchanged.
 */
#include "core/foundation/report_document.h"

namespace tl7r {

std::vector<std::pair<std::string, std::string>> reportHeaderLines(const ReportHeader& header) {
    // Pointers avoid copying the texts; they stay valid because header outlives the call. The
    // array's order is the print order.
    const std::pair<const char*, const std::string*> all[] = {
        {"Адрес блока", &header.unitAddress}, {"Блок", &header.unitInfo},   {"Линия", &header.line},
        {"Дата и время", &header.dateTime},   {"Составил", &header.person},
    };
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& [caption, value] : all) {
        if (!value->empty()) {
            lines.emplace_back(caption, *value);
        }
    }
    return lines;
}

std::string signatureLine(const BlockSignature& signature) {
    std::string text = "Сигнатура " + signature.signature + ": ";
    switch (signature.match) {
    case BlockMatch::Matched:
        return text + "совпадает с файлом";
    case BlockMatch::Differs:
        return text + "не совпадает с файлом";
    // Leaves the switch for the final return, so a signature that was never compared still gets a
    // line.
    case BlockMatch::NotCompared:
        break;
    }
    return text + "с файлом не сравнивалась";
}

std::vector<std::string> cellsOfRow(const ReportTable& table, std::size_t row) {
    // Works on a copy; a row index past the end throws.
    std::vector<std::string> cells = table.rows.at(row);
    // With three columns, a row of two cells gains an empty one and a row of five loses its last
    // two.
    cells.resize(table.columns.size());
    return cells;
}

} // namespace tl7r
