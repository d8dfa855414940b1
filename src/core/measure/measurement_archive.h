#pragma once

#include "core/foundation/string_grid.h"
#include "core/platform/appending_file.h"
#include "core/platform/file_paths.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tl7r {

inline constexpr const char* kArchiveFolderError = "Невозможно создать каталог хранения архива";
inline constexpr const char* kArchiveFileError = "Невозможно создать файл архива";
// An existing file refused the line, or the disk did not take it (full).
inline constexpr const char* kArchiveWriteError = "Невозможно записать файл архива";
// The status bar's note while measurements are not reaching the archive.
inline constexpr const char* kArchiveStoppedStatus = "Архив не записывается";
// Cells of one archive line: the columns of the tables.
inline constexpr std::size_t kArchiveColumnCount = 11;
// The loader's cell buffer; longer cells are cut to this many characters.
inline constexpr std::size_t kArchiveCellLimit = 511;

// Russian name of month 1..12; empty for any other number.
std::string MonthName(int month);

// dataFolder/year/month name/day
std::filesystem::path ArchiveFolder(const std::string& dataFolder, int year, int month, int day);
// "Измерения по каналу N.mes" in the day's folder; channel is the index 0..7.
std::filesystem::path ArchiveFile(const std::filesystem::path& folder, int channel);

enum class ArchiveWriteResult {
    Written,
    FolderNotCreated,
    FileNotCreated,
    FileNotOpened,
    // The disk took none of the line (full, or gone).
    NotWritten,
};

// The box for a failed write.
const char* ArchiveWriteMessage(ArchiveWriteResult result);

// One line of cells, each ended by TAB, the line by CR LF, in Windows-1251.
std::string ArchiveLine(const std::vector<std::string>& cells);

// Appends one line with one write, so it is whole or absent; a file that is new, or empty
// because a full disk took not even its header, gets the header line first.
ArchiveWriteResult AppendArchiveLine(const std::filesystem::path& folder,
                                     const std::filesystem::path& file,
                                     const std::vector<std::string>& header,
                                     const std::vector<std::string>& cells);

// Appends the lines of the channels' archive files as AppendArchiveLine does, the same bytes,
// but keeps each channel's file open between its lines: a file is opened once for its day
// and channel. It is closed and opened anew when a line goes to another file (the day or the
// data folder changed), after a line that failed (the next line opens it again and reports
// as the first did), when its name no longer leads to it, and when the keeper goes.
class ArchiveAppender {
public:
    explicit ArchiveAppender(AppendingFiles& files) : files_(&files) {}

    // Closes what is open; the next lines open their files from files.
    void useFiles(AppendingFiles& files) {
        closeAll();
        files_ = &files;
    }

    // channel is the index 0..7; each has one file open at a time.
    ArchiveWriteResult append(int channel, const std::filesystem::path& folder,
                              const std::filesystem::path& file,
                              const std::vector<std::string>& header,
                              const std::vector<std::string>& cells);

    // Closes every file, as the program does when it closes.
    void closeAll();

private:
    struct Open {
        std::filesystem::path file;
        std::unique_ptr<AppendingFile> handle;
    };
    AppendingFiles* files_;
    std::vector<Open> open_;
};

// Puts the measurement lines of an archive file's bytes into rows 1.. of grid,
// leaving row 0 alone; the grid keeps at least a header and one row. Blank lines
// are skipped: they show nothing and would cost a row each.
void ParseArchiveText(const std::string& bytes, StringGrid& grid);

// False, with grid untouched, when the file cannot be read or is no regular file (a pipe or
// a device is never opened, so it cannot hold the reader). The file is read in pieces,
// so the memory it takes follows the rows shown, not the size of the file.
bool LoadArchiveFile(const std::filesystem::path& file, StringGrid& grid);

using ArchiveCells = std::array<std::string, kArchiveColumnCount>;
// One line of a file: its number among the lines that are not blank (0 for the first,
// the header in a file the writer made), its cells in UTF-8, which the reader may take,
// and how many of them the line brought; cells past the columns of the tables are left out.
using ArchiveLineReader = std::function<void(int line, ArchiveCells& cells, std::size_t count)>;

// Reads a file in pieces, the same way as LoadArchiveFile, and hands over each line that is
// not blank, the first included. False when the file cannot be read.
bool ReadArchiveLines(const std::filesystem::path& file, const ArchiveLineReader& reader);

} // namespace tl7r
