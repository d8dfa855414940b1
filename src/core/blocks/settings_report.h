// A commissioning report of a settings image, ready for any renderer.
#pragma once

#include "core/blocks/block_catalogue.h"
#include "core/foundation/report_document.h"
#include "core/settings/default_settings_image.h"

#include <functional>
#include <string>

namespace tl7r {

// A signature as the configurator shows it everywhere: "0x1A2B".
std::string SignatureText(unsigned word);

// Every signed block of image as a section of its named fields in the dialogs' units, each
// calibration table as a table of its rows, and the signature the block has in the image.
// Whether the unit's block matched comes from matchOf, when the caller compared; what no
// field names is only counted.
using BlockMatchOf = std::function<BlockMatch(BlockId)>;
ReportDocument SettingsReport(const SettingsImage& image, const ReportHeader& header,
                              const BlockMatchOf& matchOf = {});

} // namespace tl7r
