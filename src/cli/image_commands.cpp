#include "cli/image_commands.h"

#include "cli/exit_status.h"
#include "core/protocol/commands.h"
#include "core/settings/crc16.h"
#include "core/settings/default_settings_image.h"
#include "core/settings/settings_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <utility>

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
    return f ? *f : SettingsFileName(c.settingsFolder(), c.line.address());
}

CliError fileError(const SettingsFileResult& result) {
    const std::string file = result.file.string();
    switch (result.failure) {
    case SettingsFileFailure::Missing:
        return CliError(ExitStatus::fileError, "no settings file " + file);
    case SettingsFileFailure::TooShort:
        return CliError(ExitStatus::fileError, "settings file " + file + " is shorter than the " +
                                                   std::to_string(layout::kImageSize) +
                                                   " bytes of the image");
    case SettingsFileFailure::CannotRead:
        return CliError(ExitStatus::fileError, "cannot read settings file " + file);
    case SettingsFileFailure::CannotCreateFolder:
        return CliError(ExitStatus::fileError, "cannot create the folder of " + file);
    case SettingsFileFailure::WrongSize:
        return CliError(ExitStatus::fileError,
                        "settings file " + file + " is " + std::to_string(result.size) +
                            " bytes, not the " + std::to_string(layout::kImageSize) +
                            " bytes of an image");
    case SettingsFileFailure::NotAFile:
        return CliError(ExitStatus::fileError, "settings file " + file + " is not a regular file");
    case SettingsFileFailure::None:
    case SettingsFileFailure::CannotCreateFile:
    case SettingsFileFailure::CannotWriteFile:
        break;
    }
    return CliError(ExitStatus::fileError, "cannot write settings file " + file);
}

// Only a file of exactly one image: anything else would write a stray file into the unit,
// or wait for ever on a pipe.
SettingsImage loadImage(const std::filesystem::path& file) {
    SettingsImage image{};
    if (const SettingsFileResult read = ReadWholeSettingsFile(file, image); !read) {
        throw fileError(read);
    }
    return image;
}

void saveImage(const std::filesystem::path& file, const SettingsImage& image) {
    if (const SettingsFileResult saved = WriteWholeSettingsFile(file, image); !saved) {
        throw fileError(saved);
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
OwnedAnswer pageAnswer(CommandContext& c, std::uint8_t command, std::uint8_t page,
                       std::vector<std::uint8_t> data, std::size_t answerBytes) {
    return c.line.request(
        command, std::move(data), answerBytes,
        [page](const Answer& answer) { return answer.data[0] == page; },
        "page " + std::to_string(page));
}

void readWholeImage(CommandContext& c, const std::optional<std::filesystem::path>& argument) {
    const auto file = imageFile(c, argument);
    SettingsImage image{};
    Progress progress(c, "read");
    for (std::size_t page = 0; page < layout::kPageCount; ++page) {
        const auto number = static_cast<std::uint8_t>(page);
        const OwnedAnswer answer =
            pageAnswer(c, cmd::CMD87, number, {number}, 1 + layout::kPageSize);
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
        std::vector<std::uint8_t> data(1 + layout::kPageSize);
        data[0] = number;
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(page * layout::kPageSize),
                    layout::kPageSize, data.begin() + 1);
        pageAnswer(c, cmd::CMD86, number, std::move(data), 1);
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
    const OwnedAnswer answer = c.line.request(cmd::CMD88, {}, 2);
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
