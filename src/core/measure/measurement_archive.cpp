/*
 * Builds the archive's folder and file names, appends measurement lines to the files and reads
 * them back. Lines are written in the Windows code page, with a tab after each cell and CR LF at
 * the end; ArchiveAppender keeps one open file per channel between writes. Reading goes through a
 * byte-wise parser that passes finished cells to a sink, which either fills a grid or calls a
 * reader line by line. Conversion to UTF-8 happens in the sinks, so the parser deals with single
 * bytes only.
 */
#include "core/measure/measurement_archive.h"

#include "core/measure/cp1251.h"
#include "core/platform/whole_writes.h"

#include <array>
#include <fstream>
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

// A month outside 1..12 gives an empty name, which the writer of live measurements uses to turn
// away bad stamps.
std::string MonthName(int month) {
    if (month < 1 || month > 12) {
        return {};
    }
    return kMonthNames.at(static_cast<std::size_t>(month - 1));
}

// Year 2024, month 3, day 5 give 2024/Март/5 below the data folder; the day has no leading zero.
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
        // The last cell gets its tab too. ArchiveParser hands a cell on only when it meets a tab,
        // so without it the last column would be lost on reading.
        line.push_back(kTab);
    }
    line.push_back(kCr);
    line.push_back(kLf);
    return line;
}

const char* ArchiveWriteMessage(ArchiveWriteResult result) {
    switch (result) {
    case ArchiveWriteResult::FolderNotCreated:
        return kArchiveFolderError;
    case ArchiveWriteResult::FileNotCreated:
        return kArchiveFileError;
    case ArchiveWriteResult::FileNotOpened:
    case ArchiveWriteResult::NotWritten:
        return kArchiveWriteError;
    case ArchiveWriteResult::Written:
        break;
    }
    return "";
}

namespace {

ArchiveWriteResult makeFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        // Checked again after creating, so what counts is that the folder is there now. The
        // error_code overloads report a failure without throwing.
        if (error || !std::filesystem::is_directory(folder, error)) {
            return ArchiveWriteResult::FolderNotCreated;
        }
    }
    return ArchiveWriteResult::Written;
}

ArchiveWriteResult resultOf(AppendOutcome outcome) {
    switch (outcome) {
    case AppendOutcome::Appended:
        return ArchiveWriteResult::Written;
    case AppendOutcome::CannotCreate:
        return ArchiveWriteResult::FileNotCreated;
    case AppendOutcome::CannotOpen:
        return ArchiveWriteResult::FileNotOpened;
    case AppendOutcome::CannotWrite:
        break;
    }
    return ArchiveWriteResult::NotWritten;
}

} // namespace

ArchiveWriteResult ArchiveAppender::append(int channel, const std::filesystem::path& folder,
                                           const std::filesystem::path& file,
                                           const std::vector<std::string>& header,
                                           const std::vector<std::string>& cells) {
    const auto slot = static_cast<std::size_t>(channel);
    if (open_.size() <= slot) {
        open_.resize(slot + 1);
    }
    Open& kept = open_[slot];
    // A new day brings a new path, so the file of the day before is closed here and the right one
    // opened below.
    if (kept.handle && (kept.file != file || !kept.handle->stillNamed())) {
        kept.handle.reset();
    }
    if (!kept.handle) {
        // The folder is looked at only when a file has to be opened; further lines to an open file
        // skip this.
        if (const auto made = makeFolder(folder); made != ArchiveWriteResult::Written) {
            return made;
        }
        AppendOutcome outcome = AppendOutcome::Appended;
        kept.handle = files_->open(file, outcome);
        if (!kept.handle) {
            return resultOf(outcome);
        }
        kept.file = file;
    }
    const auto outcome = kept.handle->append(ArchiveLine(header), ArchiveLine(cells));
    if (outcome != AppendOutcome::Appended) {
        // Dropped after a failure, so the next line starts over with the folder and a fresh open.
        kept.handle.reset();
    }
    return resultOf(outcome);
}

void ArchiveAppender::closeAll() {
    open_.clear();
}

// The one-off form: it keeps nothing open between calls, but reports failures with the same
// results as ArchiveAppender.
ArchiveWriteResult AppendArchiveLine(const std::filesystem::path& folder,
                                     const std::filesystem::path& file,
                                     const std::vector<std::string>& header,
                                     const std::vector<std::string>& cells) {
    if (const auto made = makeFolder(folder); made != ArchiveWriteResult::Written) {
        return made;
    }
    return resultOf(AppendWhole(file, ArchiveLine(header), ArchiveLine(cells)));
}

namespace {

// Takes an archive file's bytes piece by piece and hands every cell, still in the file's
// code page, to the sink together with its line (0 for the first line that is not blank)
// and column; the sink hears of each line end and of the end of the file.
template <typename Sink> class ArchiveParser {
public:
    explicit ArchiveParser(Sink& sink) : sink_(sink) {}

    void feed(const char* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            take(bytes[i]);
        }
    }

    // Call once, after the last piece. A CR still held back had no LF after it and counts as text.
    void finish() {
        if (pendingCr_) {
            pendingCr_ = false;
            ordinary(kCr);
        }
        // A last line cut short before its CR LF still counts.
        if (lineStarted_) {
            lastLine_ = line_;
            sink_.lineEnded(line_);
        }
        sink_.finished(lastLine_);
    }

private:
    // A CR is held until the next byte decides: with LF it ends the line, even when the two come
    // in different pieces; otherwise it belongs to the cell. In CR CR LF the first CR is text and
    // the other two bytes end the line.
    void take(char byte) {
        if (pendingCr_) {
            pendingCr_ = false;
            if (byte == kLf) {
                endLine();
                return;
            }
            ordinary(kCr);
        }
        if (byte == kCr) {
            pendingCr_ = true;
        } else if (byte == kTab) {
            lineStarted_ = true;
            sink_.cell(line_, column_, cell_);
            ++column_;
            cell_.clear();
        } else {
            ordinary(byte);
        }
    }

    void ordinary(char byte) {
        lineStarted_ = true;
        // Bytes past the limit are dropped while the parsing goes on, so a damaged file without
        // tabs cannot fill the memory.
        if (cell_.size() < kArchiveCellLimit) {
            cell_.push_back(byte);
        }
    }

    void endLine() {
        if (lineStarted_) {
            sink_.lineEnded(line_);
            lastLine_ = line_;
            ++line_;
        }
        column_ = 0;
        cell_.clear();
        lineStarted_ = false;
    }

    Sink& sink_;
    int line_ = 0;
    int column_ = 0;
    int lastLine_ = 0;
    bool lineStarted_ = false;
    bool pendingCr_ = false;
    std::string cell_;
};

// The channel table's way: line L of the file is row L, the header line stays the grid's own.
class GridSink {
public:
    explicit GridSink(StringGrid& grid) : grid_(grid), columns_(grid.columnCount()) {}

    void cell(int line, int column, const std::string& text) {
        if (line == 0 || column >= columns_) {
            return;
        }
        // The grid grows with the first cell of a new line, so the number of lines need not be
        // known beforehand.
        if (grid_.rowCount() <= line) {
            grid_.setRowCount(line + 1);
        }
        grid_.setText(column, line, Cp1251ToUtf8(text));
    }
    void lineEnded(int) {}
    void finished(int lastLine) { grid_.setRowCount(lastLine < 1 ? 2 : lastLine + 1); }

private:
    StringGrid& grid_;
    const int columns_;
};

// Every line, the first included, as its cells in UTF-8.
class LineSink {
public:
    explicit LineSink(const ArchiveLineReader& reader) : reader_(reader) {}

    void cell(int, int column, const std::string& text) {
        if (static_cast<std::size_t>(column) < cells_.size()) {
            cells_[static_cast<std::size_t>(column)] = Cp1251ToUtf8(text);
            count_ = static_cast<std::size_t>(column) + 1;
        }
    }
    void lineEnded(int line) {
        reader_(line, cells_, count_);
        // Emptied after each line, so a short line does not show cells of a longer one before it.
        // The strings are reused, so a reader has to copy what it wants to keep.
        for (auto& cell : cells_) {
            cell.clear();
        }
        count_ = 0;
    }
    void finished(int) {}

private:
    const ArchiveLineReader& reader_;
    ArchiveCells cells_;
    std::size_t count_ = 0;
};

constexpr std::size_t kReadPiece = 64 * 1024;

template <typename Sink> bool parseFile(const std::filesystem::path& file, Sink& sink) {
    // Looked at before it is opened: opening a pipe or a device would wait for a writer.
    if (KindOfFile(file) != FileKind::Regular) {
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    ArchiveParser<Sink> parser(sink);
    std::vector<char> piece(kReadPiece);
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        // The last read fails for want of bytes yet still delivers some, so the count decides and
        // not the stream's state. A file of 100000 bytes comes as 65536 and then 34464.
        const auto count = in.gcount();
        if (count <= 0) {
            break;
        }
        parser.feed(piece.data(), static_cast<std::size_t>(count));
    }
    parser.finish();
    return true;
}

} // namespace

void ParseArchiveText(const std::string& bytes, StringGrid& grid) {
    GridSink sink(grid);
    ArchiveParser<GridSink> parser(sink);
    parser.feed(bytes.data(), bytes.size());
    parser.finish();
}

// On false the grid is untouched, because the file is checked and opened before the sink gets
// anything; old rows are the caller's to clear.
bool LoadArchiveFile(const std::filesystem::path& file, StringGrid& grid) {
    GridSink sink(grid);
    return parseFile(file, sink);
}

bool ReadArchiveLines(const std::filesystem::path& file, const ArchiveLineReader& reader) {
    LineSink sink(reader);
    return parseFile(file, sink);
}

} // namespace tl7r
