#pragma once

#include "core/platform/file_dialogs.h"
#include "core/platform/prompts.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tl7r {

// The text files the table tabs exchange with engineers: lines of numbers ending in CR LF,
// edited by hand in any editor and written under any regional setting.

// The lines of a file without their line ends (CR LF or LF); a last empty line, which a
// final line end leaves, is not one. Nothing when the file cannot be read; a file that is no
// regular file (a pipe, a device, a folder) is never opened, so it cannot hold the reader.
std::optional<std::vector<std::string>> ReadTextLines(const std::filesystem::path& file);

// Each line ended with CR LF, in place of the file and never half written. False when the
// file could not be written; it is then as it was.
bool WriteTextLines(const std::filesystem::path& file, const std::vector<std::string>& lines);

// A table file is taken whole or not at all: each data line is two numbers with one TAB
// between them, and the first line that is anything else stops the load, so that a file
// written for another table, another program or another regional setting never reaches the
// grid, let alone the unit, as numbers nobody meant.
//
// Lines: blank lines after the last data line (and a final line end) are fine; a blank line
// before a data line is refused, as it stands for a row that went missing. A field may have
// spaces around it. A fraction takes a decimal point or a decimal comma: the TAB between
// the fields leaves a comma no other meaning, and our own writer puts the comma there under
// a Russian regional setting. No exponent, no thousands separator.

// A line that stopped a load: its number from 1 (0 for the file as a whole), its text and
// why, in Russian.
struct TextFault {
    std::size_t lineNumber = 0;
    std::string line;
    std::string reason;
};

// A field of a data line, named as the grid heads its column.
struct TextField {
    std::string name;
    bool integer = false;
};

// A data line read: its number from 1 and its two numbers.
struct DataLine {
    std::size_t number = 0;
    std::string text;
    double first = 0;
    double second = 0;
};

// The data lines of a file, up to the line endMarker (for a table whose files end with one;
// nullptr for none), which may be missing. Past it only blank lines may follow. Nothing,
// with the fault filled in, for the first line that does not read as the two fields, and
// for a file without data lines.
std::optional<std::vector<DataLine>> ReadDataLines(const std::vector<std::string>& lines,
                                                   const char* endMarker, const TextField& first,
                                                   const TextField& second, TextFault& fault);

// The fault of a line whose field does not fit what the table stores: "from" and "to" as
// the file writes the limits.
TextFault OutOfRangeFault(const DataLine& line, const TextField& field, const std::string& from,
                          const std::string& to);

// What a text reader gives: the table, or why the file was refused.
template <typename Table> struct TextLoad {
    std::optional<Table> table;
    TextFault fault;

    explicit operator bool() const { return table.has_value(); }
    const Table* operator->() const { return &*table; }
    const Table& operator*() const { return *table; }
};

// The error box of a refused file: its name, the line's number and text, and why.
std::string RefusedTextFileText(const std::string& file, const TextFault& fault);

// The confirmation of a load, telling of point lines beyond what the grid holds.
std::string LoadedText(const std::string& file, std::size_t linesLeftOut);

// A name the user typed without the extension gets it: "table.TXT" becomes "table.TXT.txt",
// the comparison minding case.
std::string WithTxtExtension(const std::string& name);

inline constexpr const char* kFileExistsQuestion = "Файл уже существует. Перезаписать его?";

// The save and load buttons of every table tab: the file dialog, the overwrite question,
// the work itself and its confirmation. The work tells its own failures and returns false.
// A save may give the chosen name the ".txt" it lacks.
void SaveTableTextFile(FileDialogs& dialogs, Prompts& prompts, const FileDialogRequest& request,
                       bool addTxtExtension, const std::function<bool(const std::string&)>& save);
void LoadTableTextFile(
    FileDialogs& dialogs, Prompts& prompts, const FileDialogRequest& request,
    const std::function<bool(const std::string&, std::size_t* linesLeftOut)>& load);

// Names the cause where it is known: a file that is no regular file.
std::string CannotReadText(const std::string& file);
std::string CannotWriteText(const std::string& file);

} // namespace tl7r
