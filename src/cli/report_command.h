// A commissioning report of a settings file as a PDF.
#pragma once

#include "core/foundation/report_document.h"
#include "core/settings/default_settings_image.h"

#include <ostream>
#include <string>
#include <vector>

namespace tl7r::cli {

// Every signed block of image as a section of its named fields in the dialogs' units, each
// calibration table as a table of its rows, and the signature the block has in the image.
// No unit is read, so no signature is compared; what no field names is only counted.
ReportDocument SettingsReport(const SettingsImage& image, const ReportHeader& header);

// report FILE.BIN -o FILE.pdf [--person NAME]. Needs a QGuiApplication.
void writeReport(const std::vector<std::string>& args, std::ostream& out);

} // namespace tl7r::cli
