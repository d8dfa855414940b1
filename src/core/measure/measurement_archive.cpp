#include "core/measure/measurement_archive.h"

#include "core/measure/cp1251.h"

#include <array>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tl7r {
namespace {

constexpr std::array<const char*, 12> kMonthNames{"Январь",   "Февраль", "Март",   "Апрель",
                                                  "Май",      "Июнь",    "Июль",   "Август",
                                                  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

constexpr char kTab = '\t';
constexpr char kCr = '\r';
constexpr char kLf = '\n';

} // namespace

std::string MonthName(int month) {
    if (month < 1 || month > 12) {
        return {};
    }
    return kMonthNames.at(static_cast<std::size_t>(month - 1));
}

std::filesystem::path PathFromUtf8(const std::string& utf8) {
    std::u8string text;
    text.reserve(utf8.size());
    for (const char c : utf8) {
        text.push_back(static_cast<char8_t>(c));
    }
    return std::filesystem::path(text);
}

std::filesystem::path ArchiveFolder(const std::string& dataFolder, int year, int month, int day) {
    return PathFromUtf8(dataFolder) / std::to_string(year) / PathFromUtf8(MonthName(month)) /
           std::to_string(day);
}

std::filesystem::path ArchiveFile(const std::filesystem::path& folder, int channel) {
    return folder / PathFromUtf8("Измерения по каналу " + std::to_string(channel + 1) + ".mes");
}

std::string ArchiveLine(const std::vector<std::string>& cells) {
    std::string line;
    for (const auto& cell : cells) {
        line += Utf8ToCp1251(cell);
        line.push_back(kTab);
    }
    line.push_back(kCr);
    line.push_back(kLf);
    return line;
}

ArchiveWriteResult AppendArchiveLine(const std::filesystem::path& folder,
                                     const std::filesystem::path& file,
                                     const std::vector<std::string>& header,
                                     const std::vector<std::string>& cells) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error || !std::filesystem::is_directory(folder, error)) {
            return ArchiveWriteResult::FolderNotCreated;
        }
    }
    const bool existed = std::filesystem::exists(file, error);
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out) {
        return existed ? ArchiveWriteResult::FileNotOpened : ArchiveWriteResult::FileNotCreated;
    }
    if (!existed) {
        out << ArchiveLine(header);
    }
    out << ArchiveLine(cells);
    return out ? ArchiveWriteResult::Written : ArchiveWriteResult::FileNotOpened;
}

void ParseArchiveText(const std::string& bytes, StringGrid& grid) {
    const int columns = grid.columnCount();
    int line = 0;
    int column = 0;
    int lastRow = 0;
    bool lineStarted = false;
    std::string cell;
    const auto put = [&] {
        if (column < columns) {
            if (grid.rowCount() <= line) {
                grid.setRowCount(line + 1);
            }
            grid.setText(column, line, Cp1251ToUtf8(cell));
        }
    };
    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char byte = bytes[i];
        if (byte == kTab) {
            lineStarted = true;
            if (line > 0) {
                put();
                ++column;
            }
            cell.clear();
        } else if (byte == kCr && i + 1 < size && bytes[i + 1] == kLf) {
            ++i;
            lastRow = line;
            ++line;
            column = 0;
            cell.clear();
            lineStarted = false;
        } else {
            lineStarted = true;
            if (cell.size() < kArchiveCellLimit) {
                cell.push_back(byte);
            }
        }
    }
    // A last line cut short before its CR LF still counts.
    if (lineStarted) {
        lastRow = line;
    }
    grid.setRowCount(lastRow < 1 ? 2 : lastRow + 1);
}

bool LoadArchiveFile(const std::filesystem::path& file, StringGrid& grid) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ParseArchiveText(bytes, grid);
    return true;
}

} // namespace tl7r
