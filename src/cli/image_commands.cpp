/*
 * Copies the unit's settings image to and from a file page by page, and compares the two by
 * content or by signature. The four public functions at the end only check arguments and return an
 * action, which runs later with a CommandContext. An action settles the file name first, then
 * reads through readUnitImage or sends through writePages; both wait for each page's answer in
 * pageAnswer before going on. Facts go to out and the bar to progress, so redirected results stay
 * free of it. Failures leave as exceptions.
 */
#include "cli/image_commands.h"

#include "app/platform/qt_clock.h"
#include "cli/exit_status.h"
#include "cli/settings_file_error.h"
#include "core/blocks/settings_report.h"
#include "core/protocol/commands.h"
#include "core/settings/crc16.h"
#include "core/settings/default_settings_image.h"
#include "core/settings/image_regions.h"
#include "core/settings/settings_file.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace tl7r::cli {

namespace {

constexpr std::size_t barWidth = 40;

// Nothing given is not an error: the empty result stands for the default file, which can be named
// only once the action has a context with a folder and a unit address.
std::optional<std::filesystem::path> fileArgument(const std::vector<std::string>& args) {
    if (args.size() > 1) {
        throw usageError("unexpected argument: " + args[1]);
    }
    if (args.empty()) {
        return std::nullopt;
    }
    return PathFromUtf8(args[0]);
}

// settingsFolder is called only when no file was given, so a named file needs no saved settings.
// The default name depends on the line's address, so units at different addresses can have files
// of their own.
std::filesystem::path imageFile(CommandContext& c, const std::optional<std::filesystem::path>& f) {
    return f ? *f : SettingsFileName(c.settingsFolder(), c.line.address());
}

// Only a file of exactly one image: anything else would write a stray file into the unit,
// or wait for ever on a pipe.
SettingsImage loadImage(const std::filesystem::path& file) {
    SettingsImage image{};
    if (const SettingsFileResult read = ReadWholeSettingsFile(file, image); !read) {
        throw SettingsFileError(read);
    }
    return image;
}

// The file it replaces is kept in the backup folder beside it first.
void saveImage(CommandContext& c, const std::filesystem::path& file, const SettingsImage& image) {
    const SettingsFileResult saved = WriteWholeSettingsFile(file, image, app::QtClock().now());
    if (!saved) {
        throw SettingsFileError(saved);
    }
    if (!saved.backup.empty()) {
        c.progress << "previous file kept as " << Utf8OfPath(saved.backup) << '\n';
    }
    TellWhereWritten(c.out, saved);
}

// Draws a bar that overwrites itself by starting with a carriage return. The constructor shows it
// empty, show is called with the count finished so far, and done ends the line so that later text
// does not land on the bar.
class Progress {
public:
    Progress(CommandContext& c, const char* title, std::size_t total = layout::kPageCount)
        : c_(c), title_(title), total_(total) {
        show(0);
    }

    void show(std::size_t pages) {
        // The test for zero also guards the division below, as writePages may be given an empty
        // list.
        if (!c_.progressOnTerminal || total_ == 0) {
            return;
        }
        // Rounds down, so the bar fills up only at the very end: 219 of 220 gives 219 * 40 / 220 =
        // 39. pages must not exceed total_, or the subtraction below would wrap around to a huge
        // length.
        const std::size_t filled = pages * barWidth / total_;
        c_.progress << '\r' << title_ << " [" << std::string(filled, '#')
                    << std::string(barWidth - filled, '.') << "] " << pages << '/' << total_
                    << std::flush;
    }

    void done() {
        if (c_.progressOnTerminal) {
            c_.progress << '\n';
        }
    }

private:
    CommandContext& c_;
    const char* title_;
    std::size_t total_;
};

// Every page's answer must name the page asked for: one naming another is late or astray.
OwnedAnswer pageAnswer(CommandContext& c, std::uint8_t command, std::uint8_t page,
                       std::vector<std::uint8_t> data, std::size_t answerBytes) {
    // The check captures page by value and turns down an answer whose first byte is another
    // number. A read expects that byte plus a full page, a write the byte alone.
    return c.line.request(
        command, std::move(data), answerBytes,
        [page](const Answer& answer) { return answer.data[0] == page; },
        "page " + std::to_string(page));
}

} // namespace

// Also serves the dump and diff commands on documents. The image is returned only when every page
// has arrived; an exception on the way discards what was read.
SettingsImage readUnitImage(CommandContext& c) {
    SettingsImage image{};
    Progress progress(c, "read");
    for (std::size_t page = 0; page < layout::kPageCount; ++page) {
        // The page number travels as a single byte, so kPageCount may not grow beyond 256 without
        // a change to the requests.
        const auto number = static_cast<std::uint8_t>(page);
        const OwnedAnswer answer =
            pageAnswer(c, cmd::CMD87, number, {number}, 1 + layout::kPageSize);
        // Skips the page number at the front of the answer. Page 3 fills the bytes from 3 *
        // kPageSize up to 4 * kPageSize of the image.
        std::copy_n(answer.data.begin() + 1, layout::kPageSize,
                    image.begin() + static_cast<std::ptrdiff_t>(page * layout::kPageSize));
        progress.show(page + 1);
    }
    progress.done();
    return image;
}

namespace {

// Sends the listed pages in the order given, each one after the answer to the one before. If a
// request throws, the earlier pages are already in the unit and the later ones have not been sent.
void writePages(CommandContext& c, const SettingsImage& image,
                const std::vector<std::size_t>& pages) {
    Progress progress(c, "write", pages.size());
    std::size_t done = 0;
    for (const std::size_t page : pages) {
        const auto number = static_cast<std::uint8_t>(page);
        // The request mirrors the answer to a read: the page number first, then the page's bytes.
        std::vector<std::uint8_t> data(1 + layout::kPageSize);
        data[0] = number;
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(page * layout::kPageSize),
                    layout::kPageSize, data.begin() + 1);
        pageAnswer(c, cmd::CMD86, number, std::move(data), 1);
        progress.show(++done);
    }
    progress.done();
}

void readWholeImage(CommandContext& c, const std::optional<std::filesystem::path>& argument) {
    const auto file = imageFile(c, argument);
    // Refused before 220 pages are read for nothing.
    RefuseUnwritable(file);
    const SettingsImage image = readUnitImage(c);
    // Reached only with a complete image, so a read that breaks off does not replace the file with
    // a partial one.
    saveImage(c, file, image);
    c.out << "pages read: " << layout::kPageCount << "\nfile: " << Utf8OfPath(file)
          << "\nsignature: " << SignatureText(CalcCrc16(image)) << '\n';
}

void writeWholeImage(CommandContext& c, const std::optional<std::filesystem::path>& argument) {
    const auto file = imageFile(c, argument);
    // Loaded in full before the first page goes out, so a missing or wrongly sized file leaves the
    // unit unchanged.
    const SettingsImage image = loadImage(file);
    std::vector<std::size_t> pages(layout::kPageCount);
    for (std::size_t page = 0; page < pages.size(); ++page) {
        // Lists every page from 0 up, so the full write and the write of differences share
        // writePages.
        pages[page] = page;
    }
    writePages(c, image, pages);
    c.out << "pages written: " << layout::kPageCount << "\nfile: " << Utf8OfPath(file)
          << "\nsignature: " << SignatureText(CalcCrc16(image)) << '\n';
}

void compareSignatures(CommandContext& c, const std::optional<std::filesystem::path>& argument) {
    const auto file = imageFile(c, argument);
    // The file is checked first so a missing one costs no time on the line.
    const std::uint16_t fileSignature = CalcCrc16(loadImage(file));
    const OwnedAnswer answer = c.line.request(cmd::CMD88, {}, 2);
    // The high byte comes first: 0x12 and 0x34 give 0x12 * 256 + 0x34 = 0x1234. CalcCrc16 of the
    // file has to be compared as a number, not byte by byte.
    const unsigned unitSignature = answer.data[0] * 256U + answer.data[1];
    c.out << "unit signature: " << SignatureText(unitSignature)
          << "\nfile signature: " << SignatureText(fileSignature) << '\n';
    if (unitSignature != fileSignature) {
        // Flushed before the throw so that both signatures and the verdict are out ahead of the
        // error message.
        c.out << "Сигнатура не совпадает\n" << std::flush;
        throw CliError(ExitStatus::refused, "the unit's image differs from " + Utf8OfPath(file));
    }
    c.out << "Сигнатура совпадает\n";
}

// The file is read first so a missing one costs no time on the line.
std::vector<RegionDifference> differences(CommandContext& c, const std::filesystem::path& file,
                                          SettingsImage& fromFile) {
    // The file's image goes back through the parameter so that writeDifferentPages sends the same
    // bytes that were compared, without reading the file again.
    fromFile = loadImage(file);
    const SettingsImage unit = readUnitImage(c);
    return DiffImages(fromFile, unit);
}

void diffImages(CommandContext& c, const std::optional<std::filesystem::path>& argument) {
    const auto file = imageFile(c, argument);
    SettingsImage fromFile{};
    const std::vector<RegionDifference> found = differences(c, file, fromFile);
    for (const RegionDifference& difference : found) {
        c.out << DifferenceLine(difference) << '\n';
    }
    // Pushes the region lines out before a possible throw, whose message gives only their number.
    c.out << std::flush;
    if (!found.empty()) {
        throw CliError(ExitStatus::imagesDiffer, "the unit's image differs from " +
                                                     Utf8OfPath(file) + " in " +
                                                     std::to_string(found.size()) +
                                                     (found.size() == 1 ? " region" : " regions"));
    }
    // Goes to progress and not to out, so a script sees empty results when nothing differs.
    c.progress << "no differences from " << Utf8OfPath(file) << '\n';
}

void writeDifferentPages(CommandContext& c, const std::optional<std::filesystem::path>& argument) {
    const auto file = imageFile(c, argument);
    SettingsImage fromFile{};
    const std::vector<RegionDifference> found = differences(c, file, fromFile);
    const std::vector<std::size_t> pages = PagesOf(found);
    // A request carries a full page, so a region that differs in one byte still has its whole page
    // sent, filled from the file's image.
    writePages(c, fromFile, pages);
    // Printed after writePages has returned, so a line saying "written" appears only once all the
    // pages have been answered.
    for (const RegionDifference& difference : found) {
        c.out << "written: " << DifferenceLine(difference) << '\n';
    }
    // The signature covers the whole file image, not just the pages sent, and is computed here
    // without another request to the unit.
    c.out << "pages written: " << pages.size() << "\nfile: " << Utf8OfPath(file)
          << "\nsignature: " << SignatureText(CalcCrc16(fromFile)) << '\n';
}

// Checks the arguments at once, so a surplus one is refused before the action exists. The action
// keeps copies of the path and the operation, since args may be gone by the time it runs.
template <typename F> CommandAction withFile(const std::vector<std::string>& args, F operation) {
    const auto file = fileArgument(args);
    return [file, operation](CommandContext& c) { operation(c, file); };
}

} // namespace

CommandAction readImage(const std::vector<std::string>& args) {
    return withFile(args, readWholeImage);
}

CommandAction writeImage(const std::vector<std::string>& args) {
    // The option counts only as the first word. It is cut off before withFile sees the list, which
    // would otherwise take it for the file name.
    if (!args.empty() && args[0] == "--only-different") {
        return withFile(std::vector<std::string>(args.begin() + 1, args.end()),
                        writeDifferentPages);
    }
    return withFile(args, writeWholeImage);
}

CommandAction diffImage(const std::vector<std::string>& args) {
    return withFile(args, diffImages);
}

CommandAction compareImage(const std::vector<std::string>& args) {
    // Needs one short request where diffImage reads every page, but can tell only that the images
    // differ, not where.
    return withFile(args, compareSignatures);
}

} // namespace tl7r::cli
