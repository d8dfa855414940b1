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
// final line end leaves, is not one. Nothing when the file cannot be read.
std::optional<std::vector<std::string>> ReadTextLines(const std::filesystem::path& file);

// Each line ended with CR LF, in place of the file and never half written. False when the
// file could not be written; it is then as it was.
bool WriteTextLines(const std::filesystem::path& file, const std::vector<std::string>& lines);

// The two numbers of a line as the C library's scan finds them: blanks skipped, the fields
// in turn, a field that does not read leaving itself and those after it unread. Comma and
// point both separate decimals, whatever the regional setting the file was written under.
struct ScannedPair {
    std::optional<double> first;
    std::optional<double> second;
};
// An integer, then a real number ("%d\t%lf").
ScannedPair ScanIntegerAndReal(const std::string& line);
// Two real numbers ("%lf\t%lf").
ScannedPair ScanTwoReals(const std::string& line);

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

std::string CannotReadText(const std::string& file);
std::string CannotWriteText(const std::string& file);

} // namespace tl7r
