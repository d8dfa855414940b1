// A commissioning report of a settings image, ready for any renderer.
#pragma once

#include "core/foundation/report_document.h"
#include "core/settings/default_settings_image.h"

#include <string>

namespace tl7r {

// A signature as the configurator shows it everywhere: "0x1A2B".
std::string SignatureText(unsigned word);

// Every signed block of image as a section of its named fields in the dialogs' units, each
// calibration table as a table of its rows, and the signature the block has in the image.
// No unit is read, so no signature is compared; what no field names is only counted.
ReportDocument SettingsReport(const SettingsImage& image, const ReportHeader& header);

} // namespace tl7r
