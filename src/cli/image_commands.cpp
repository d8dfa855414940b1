#include "cli/image_commands.h"

#include "cli/exit_status.h"
#include "core/protocol/commands.h"
#include "core/settings/crc16.h"
#include "core/settings/default_settings_image.h"
#include "core/settings/settings_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <system_error>

namespace tl7r::cli {

namespace {

constexpr std::size_t barWidth = 40;

std::optional<std::filesystem::path> fileArgument(const std::vector<std::string>& args) {
    if (args.size() > 1) {
        throw usageError("unexpected argument: " + args[1]);
    }
    if (args.empty()) {
        return std::nullopt;
    }
    return std::filesystem::path(args[0]);
}

std::filesystem::path imageFile(CommandContext& c, const std::optional<std::filesystem::path>& f) {
    return f ? *f : SettingsFileName(c.settingsFolder(), c.address);
}

// The first image's worth of the file; a longer file is read as far as the image goes,
// the way the configurator reads it.
SettingsImage loadImage(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw CliError(ExitStatus::fileError, "cannot open settings file " + file.string());
    }
    SettingsImage image{};
    in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (static_cast<std::size_t>(in.gcount()) != image.size()) {
        throw CliError(ExitStatus::fileError,
                       "settings file " + file.string() + " holds " + std::to_string(in.gcount()) +
                           " bytes, less than the image's " + std::to_string(image.size()));
    }
    return image;
}

// A reader of the file never sees a half-written image, and a failed save keeps the old one.
void saveImage(const std::filesystem::path& file, const SettingsImage& image) {
    std::error_code error;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
    }
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    out.close();
    if (out) {
        std::filesystem::rename(temporary, file, error);
    }
    if (!out || error) {
        std::filesystem::remove(temporary, error);
        throw CliError(ExitStatus::fileError, "cannot write settings file " + file.string());
    }
}

std::string hexWord(unsigned word) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "0x%04X", word & 0xFFFFU);
    return text.data();
}

class Progress {
public:
    Progress(CommandContext& c, const char* title) : c_(c), title_(title) { show(0); }

    void show(std::size_t pages) {
        if (!c_.progressOnTerminal) {
            return;
        }
        const std::size_t filled = pages * barWidth / layout::kPageCount;
        c_.progress << '\r' << title_ << " [" << std::string(filled, '#')
                    << std::string(barWidth - filled, '.') << "] " << pages << '/'
                    << layout::kPageCount << std::flush;
    }

    void done() {
        if (c_.progressOnTerminal) {
            c_.progress << '\n';
        }
    }

private:
    CommandContext& c_;
    const char* title_;
};

// Every page's answer must name the page asked for: one naming another is late or astray.
Answer pageAnswer(CommandContext& c, std::uint8_t command, std::uint8_t page, const Bytes& data,
                  std::size_t answerBytes) {
    const Answer answer =
        c.exchange.request(c.address, command, data, [page, answerBytes](const Answer& a) {
            return a.data.size() >= answerBytes && a.data[0] == page;
        });
    if (answer.refused()) {
        throw CliError(ExitStatus::refused, "unit refused CMD" + std::to_string(command) +
                                                " for page " + std::to_string(page));
    }
    return answer;
}

void readWholeImage(CommandContext& c, const std::optional<std::filesystem::path>& argument) {
    const auto file = imageFile(c, argument);
    SettingsImage image{};
    Progress progress(c, "read");
    for (std::size_t page = 0; page < layout::kPageCount; ++page) {
        const auto number = static_cast<std::uint8_t>(page);
        const Answer answer = pageAnswer(c, cmd::CMD87, number, {number}, 1 + layout::kPageSize);
        std::copy_n(answer.data.begin() + 1, layout::kPageSize,
                    image.begin() + static_cast<std::ptrdiff_t>(page * layout::kPageSize));
        progress.show(page + 1);
    }
    progress.done();
    saveImage(file, image);
    c.out << "pages read: " << layout::kPageCount << "\nfile: " << file.string()
          << "\nsignature: " << hexWord(CalcCrc16(image)) << '\n';
}

void writeWholeImage(CommandContext& c, const std::optional<std::filesystem::path>& argument) {
    const auto file = imageFile(c, argument);
    const SettingsImage image = loadImage(file);
    Progress progress(c, "write");
    for (std::size_t page = 0; page < layout::kPageCount; ++page) {
        const auto number = static_cast<std::uint8_t>(page);
        Bytes data(1 + layout::kPageSize);
        data[0] = number;
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(page * layout::kPageSize),
                    layout::kPageSize, data.begin() + 1);
        pageAnswer(c, cmd::CMD86, number, data, 1);
        progress.show(page + 1);
    }
    progress.done();
    c.out << "pages written: " << layout::kPageCount << "\nfile: " << file.string()
          << "\nsignature: " << hexWord(CalcCrc16(image)) << '\n';
}

void compareSignatures(CommandContext& c, const std::optional<std::filesystem::path>& argument) {
    const auto file = imageFile(c, argument);
    // The file is checked first so a missing one costs no time on the line.
    const std::uint16_t fileSignature = CalcCrc16(loadImage(file));
    const Answer answer = c.exchange.request(c.address, cmd::CMD88);
    if (answer.refused() || answer.data.size() < 2) {
        throw CliError(ExitStatus::refused, "unit gave no signature to CMD88");
    }
    const unsigned unitSignature = answer.data[0] * 256U + answer.data[1];
    c.out << "unit signature: " << hexWord(unitSignature)
          << "\nfile signature: " << hexWord(fileSignature) << '\n';
    if (unitSignature != fileSignature) {
        c.out << "Сигнатура не совпадает\n" << std::flush;
        throw CliError(ExitStatus::refused, "the unit's image differs from " + file.string());
    }
    c.out << "Сигнатура совпадает\n";
}

template <typename F> CommandAction withFile(const std::vector<std::string>& args, F operation) {
    const auto file = fileArgument(args);
    return [file, operation](CommandContext& c) { operation(c, file); };
}

} // namespace

CommandAction readImage(const std::vector<std::string>& args) {
    return withFile(args, readWholeImage);
}

CommandAction writeImage(const std::vector<std::string>& args) {
    return withFile(args, writeWholeImage);
}

CommandAction compareImage(const std::vector<std::string>& args) {
    return withFile(args, compareSignatures);
}

} // namespace tl7r::cli
