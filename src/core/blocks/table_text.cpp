/*
 * Reads hand-edited text tables into pairs of numbers, writes lines back, and words the messages
 * for both. On a load the bytes become lines in ReadTextLines, then ReadDataLines takes each one
 * through dataLine and fieldValue. The first failure comes back up as a Russian reason, gets its
 * line number in ReadDataLines and ends as the text of an error box. SaveTableTextFile and
 * LoadTableTextFile wrap the dialogs around work the caller supplies. Nothing is kept between
 * calls, so the functions depend only on their arguments and the file system.
 */
#include "core/blocks/table_text.h"

#include "core/foundation/handler_guard.h"
#include "core/platform/file_paths.h"
#include "core/platform/whole_writes.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tl7r {
namespace {

constexpr char kTab = '\t';
// A line shown in a message is cut after this many characters: a binary file may hold
// megabytes without a line end.
constexpr std::size_t kShownLineLength = 80;

// An empty line counts as blank too, since the search finds nothing in it either.
bool isBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Strips spaces only. The early return is needed because substr with npos as its start would
// throw.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Strips TABs as well, so an end marker that was indented or followed by a TAB is still
// recognised.
std::string_view trimmedLine(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// Compares with ASCII directly: it depends on no locale and takes the negative char values that
// UTF-8 bytes can have.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Sign, digits, at most one decimal separator, at least one digit; where the separator is.
bool isDecimal(std::string_view text, std::size_t& separators) {
    separators = 0;
    std::size_t digits = 0;
    // Only the first character may be a sign: "-5,2" is scanned from index 1, while "5-2" fails in
    // the loop.
    std::size_t at = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    for (; at < text.size(); ++at) {
        if (isDigit(text[at])) {
            ++digits;
        } else if (text[at] == '.' || text[at] == ',') {
            ++separators;
        } else {
            return false;
        }
    }
    // ".5" and "5." pass, "-" and "," fail for want of a digit, and "1,234.5" fails for its two
    // separators.
    return digits > 0 && separators <= 1;
}

std::string shownLine(std::string_view line);

std::string quoted(const std::string& name) {
    return "«" + name + "»";
}

// The number of a field, or why it is none.
std::optional<double> fieldValue(std::string_view text, const TextField& field,
                                 std::string& reason) {
    if (text.empty()) {
        reason = "нет числа " + quoted(field.name);
        return std::nullopt;
    }
    std::size_t separators = 0;
    if (!isDecimal(text, separators)) {
        reason = quoted(field.name) + ": " + quoted(shownLine(text)) + " — не число";
        return std::nullopt;
    }
    // The separator decides, not the value, so "12,0" is refused for an integer field although it
    // is whole.
    if (field.integer && separators > 0) {
        reason = quoted(field.name) + ": дробное число, а должно быть целое";
        return std::nullopt;
    }
    // from_chars takes neither a leading plus nor a decimal comma, whatever the locale, so both
    // are removed here: "+3,5" is parsed as "3.5".
    std::string digits(text.front() == '+' ? text.substr(1) : text);
    for (char& c : digits) {
        if (c == ',') {
            c = '.';
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The text is already known to be a decimal, so what fails here is a number a double can't
    // represent, such as one with hundreds of digits.
    if (error != std::errc{} || end != digits.data() + digits.size() || !std::isfinite(value)) {
        reason = quoted(field.name) + ": число вне пределов";
        return std::nullopt;
    }
    return value;
}

// The two numbers of a data line, or why the line is none.
std::optional<DataLine> dataLine(const std::string& line, const TextField& first,
                                 const TextField& second, std::string& reason) {
    std::string_view rest(line);
    // Trailing blanks go before the separator is looked for. "12⇥34⇥" therefore still reads as two
    // fields, while "12⇥" becomes "12" and is reported as lacking its second number.
    rest = rest.substr(0, rest.find_last_not_of(" \t") + 1);
    const std::size_t tab = rest.find(kTab);
    if (tab == std::string_view::npos) {
        // Without a TAB the whole line is tried as the first field, only to choose the message:
        // "12" lacks a second number, while "12 34" is no number and so needs a TAB. The reason
        // from the trial is dropped.
        std::string ignored;
        reason = fieldValue(trimmed(rest), first, ignored)
                     ? "нет числа " + quoted(second.name)
                     : "числа должны разделяться знаком табуляции";
        return std::nullopt;
    }
    const std::string_view secondText = rest.substr(tab + 1);
    // Catches "1⇥2⇥3" and also "1⇥⇥2": two TABs in a row are not taken as one separator.
    if (secondText.find(kTab) != std::string_view::npos) {
        reason = "лишний текст после второго числа";
        return std::nullopt;
    }
    DataLine data;
    // The untrimmed line is kept so that OutOfRangeFault can show it later. The line number stays
    // 0 until ReadDataLines sets it.
    data.text = line;
    const auto a = fieldValue(trimmed(rest.substr(0, tab)), first, reason);
    if (!a) {
        return std::nullopt;
    }
    const auto b = fieldValue(trimmed(secondText), second, reason);
    if (!b) {
        return std::nullopt;
    }
    data.first = *a;
    data.second = *b;
    return data;
}

TextFault faultOf(std::size_t number, const std::string& line, std::string reason) {
    return TextFault{number, line, std::move(reason)};
}

// A line as a message shows it: the TAB made visible, a long line cut (never inside the
// bytes of one UTF-8 character).
std::string shownLine(std::string_view line) {
    std::string shown;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const auto byte = static_cast<unsigned char>(line[at]);
        // The limit counts bytes, and a cut waits for a byte that isn't a UTF-8 continuation
        // (10xxxxxx). A two-byte letter in bytes 79 and 80 is thus shown whole and the cut falls
        // at 81. A line of exactly 80 bytes gets no ellipsis.
        if (at >= kShownLineLength && (byte & 0xC0U) != 0x80U) {
            shown += "…";
            break;
        }
        if (line[at] == kTab) {
            shown += "⇥";
        } else {
            shown += line[at];
        }
    }
    return shown;
}

} // namespace

std::optional<std::vector<std::string>> ReadTextLines(const std::filesystem::path& file) {
    if (KindOfFile(file) != FileKind::Regular) {
        return std::nullopt;
    }
    // Binary mode leaves the line ends as they are in the file, so CR is handled below the same
    // way on every platform.
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    // Some Windows editors begin a UTF-8 file with a byte order mark; it is no text.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // Left in place, the mark would become part of the first number and isDecimal would refuse it.
    std::size_t start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    // "a\n\nb\n" gives "a", "" and "b": inner empty lines are kept, because line numbers and the
    // blank-line check rely on them. A last line without an end sets start past the size, which
    // ends the loop.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool WriteTextLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return ReplaceWhole(file, std::span<const std::uint8_t>(bytes, text.size()));
}

std::optional<std::vector<DataLine>> ReadDataLines(const std::vector<std::string>& lines,
                                                   const char* endMarker, const TextField& first,
                                                   const TextField& second, TextFault& fault) {
    std::vector<DataLine> data;
    // The first blank line not yet followed by text. It is only remembered here, since blank lines
    // at the end are allowed and just a later line shows which case it is.
    std::optional<std::size_t> blank;
    bool ended = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t number = i + 1;
        if (isBlankLine(line)) {
            blank = blank.value_or(number);
            continue;
        }
        // Tested before the blank line, so text after the marker is reported as such even with
        // blank lines between them.
        if (ended) {
            fault = faultOf(number, line,
                            std::string("текст после строки \"") + endMarker +
                                "\", которой заканчивается таблица");
            return std::nullopt;
        }
        if (blank) {
            fault = faultOf(*blank, lines[*blank - 1], "пустая строка среди строк таблицы");
            return std::nullopt;
        }
        if (endMarker != nullptr && trimmedLine(line) == endMarker) {
            ended = true;
            continue;
        }
        std::string reason;
        auto read = dataLine(line, first, second, reason);
        if (!read) {
            fault = faultOf(number, line, std::move(reason));
            return std::nullopt;
        }
        read->number = number;
        data.push_back(std::move(*read));
    }
    // Reached with an empty list, only blank lines or just the end marker. Number 0 makes
    // RefusedTextFileText leave out the line.
    if (data.empty()) {
        fault = faultOf(0, {}, "в файле нет строк таблицы");
        return std::nullopt;
    }
    return data;
}

TextFault OutOfRangeFault(const DataLine& line, const TextField& field, const std::string& from,
                          const std::string& to) {
    return faultOf(line.number, line.text,
                   quoted(field.name) + ": число вне пределов от " + from + " до " + to);
}

std::string RefusedTextFileText(const std::string& file, const TextFault& fault) {
    std::string text = "Таблица не загружена из файла " + file + ".\n";
    if (fault.lineNumber > 0) {
        text +=
            "Строка " + std::to_string(fault.lineNumber) + ": \"" + shownLine(fault.line) + "\"\n";
    }
    text += fault.reason;
    text += ".\nТаблица не изменена.";
    return text;
}

std::string LoadedText(const std::string& file, std::size_t linesLeftOut) {
    std::string text = "Таблица загружена из файла " + file;
    if (linesLeftOut > 0) {
        text += "\n\nТаблица вмещает не все строки файла: последние " +
                std::to_string(linesLeftOut) + " не загружены.";
    }
    return text;
}

std::string WithTxtExtension(const std::string& name) {
    constexpr std::string_view extension = ".txt";
    // The size test keeps the unsigned subtraction from wrapping for names shorter than four
    // characters.
    if (name.size() >= extension.size() &&
        std::string_view(name).substr(name.size() - extension.size()) == extension) {
        return name;
    }
    return name + std::string(extension);
}

void SaveTableTextFile(FileDialogs& dialogs, Prompts& prompts, const FileDialogRequest& request,
                       bool addTxtExtension, const std::function<bool(const std::string&)>& save) {
    const auto chosen = dialogs.chooseFileToSave(request);
    if (!chosen) {
        return;
    }
    // The extension is added before the existence check, so the overwrite question is about the
    // file that will really be written.
    const std::string name = addTxtExtension ? WithTxtExtension(*chosen) : *chosen;
    // With an error code exists() doesn't throw for file system errors but gives false, and the
    // save goes ahead to meet the error itself.
    std::error_code ignored;
    if (std::filesystem::exists(PathFromUtf8(name), ignored) &&
        !prompts.question(kMessageCaption, kFileExistsQuestion, PromptIcon::Information)) {
        return;
    }
    if (save(name)) {
        prompts.inform(kMessageCaption, "Таблица сохранена в файл " + name,
                       PromptIcon::Information);
    }
}

void LoadTableTextFile(
    FileDialogs& dialogs, Prompts& prompts, const FileDialogRequest& request,
    const std::function<bool(const std::string&, std::size_t* linesLeftOut)>& load) {
    const auto name = dialogs.chooseFileToOpen(request);
    if (!name) {
        return;
    }
    // Starts at 0, so a loader needs to set it only when it drops lines.
    std::size_t linesLeftOut = 0;
    if (load(*name, &linesLeftOut)) {
        prompts.inform(kMessageCaption, LoadedText(*name, linesLeftOut), PromptIcon::Information);
    }
}

std::string CannotReadText(const std::string& file) {
    const std::filesystem::path path = PathFromUtf8(file);
    // The kind of the file is looked up again here, because ReadTextLines returns nothing for
    // every cause alike.
    if (KindOfFile(path) == FileKind::NotRegular) {
        return "Невозможно прочитать файл: " + NotRegularFileText(path);
    }
    return "Невозможно прочитать файл " + file;
}

std::string CannotWriteText(const std::string& file) {
    return "Невозможно записать файл " + file;
}

} // namespace tl7r
