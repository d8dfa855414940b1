#include "core/blocks/table_text.h"

#include "core/foundation/handler_guard.h"
#include "core/platform/whole_writes.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tl7r {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The scan's view of a line: a cursor that skips blanks before each field.
class Scanner {
public:
    explicit Scanner(std::string text) : text_(std::move(text)) {
        for (char& c : text_) {
            if (c == ',') {
                c = '.';
            }
        }
    }

    std::optional<double> integer() {
        skipBlanks();
        const char* first = text_.data() + at_;
        const char* last = text_.data() + text_.size();
        const bool plus = first != last && *first == '+';
        if (plus) {
            ++first;
            if (first != last && *first == '-') {
                return std::nullopt;
            }
        }
        long long value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc{}) {
            return std::nullopt;
        }
        at_ = static_cast<std::size_t>(end - text_.data());
        return static_cast<double>(value);
    }

    std::optional<double> real() {
        skipBlanks();
        const char* first = text_.data() + at_;
        const char* last = text_.data() + text_.size();
        if (first != last && *first == '+') {
            ++first;
            if (first != last && *first == '-') {
                return std::nullopt;
            }
        }
        double value = 0.0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc{}) {
            return std::nullopt;
        }
        at_ = static_cast<std::size_t>(end - text_.data());
        return value;
    }

private:
    void skipBlanks() {
        while (at_ < text_.size() && isBlank(text_[at_])) {
            ++at_;
        }
    }

    std::string text_;
    std::size_t at_ = 0;
};

} // namespace

std::optional<std::vector<std::string>> ReadTextLines(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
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

ScannedPair ScanIntegerAndReal(const std::string& line) {
    Scanner scan(line);
    ScannedPair pair;
    pair.first = scan.integer();
    if (pair.first) {
        pair.second = scan.real();
    }
    return pair;
}

ScannedPair ScanTwoReals(const std::string& line) {
    Scanner scan(line);
    ScannedPair pair;
    pair.first = scan.real();
    if (pair.first) {
        pair.second = scan.real();
    }
    return pair;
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
    const std::string name = addTxtExtension ? WithTxtExtension(*chosen) : *chosen;
    std::error_code ignored;
    if (std::filesystem::exists(name, ignored) &&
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
    std::size_t linesLeftOut = 0;
    if (load(*name, &linesLeftOut)) {
        prompts.inform(kMessageCaption, LoadedText(*name, linesLeftOut), PromptIcon::Information);
    }
}

std::string CannotReadText(const std::string& file) {
    return "Невозможно прочитать файл " + file;
}

std::string CannotWriteText(const std::string& file) {
    return "Невозможно записать файл " + file;
}

} // namespace tl7r
