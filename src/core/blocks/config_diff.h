#pragma once

#include "core/settings/default_settings_image.h"

#include <cstddef>
#include <string>
#include <vector>

// Two settings images compared field by field, in the dialogs' units, so a person sees what
// differs ("Kd: 0.805 → 0.818") and not only where. Whatever no field names is compared byte by
// byte, so every difference of the images shows.
namespace tl7r::config_diff {

enum class Place {
    Field, // "Константы канала 3 / Kd"
    Row,   // "Градуировочная таблица 2, строка 17"
    Bytes, // "Прочее, байт 0x1234" or "Прочее, байты 0x1234..0x1236"
};

struct FieldDifference {
    Place place = Place::Field;
    std::string block; // "Константы канала 3", "Прочее"
    std::string field; // "Kd", "строка 17", "байт 0x1234"
    std::string before;
    std::string after;
    // Where in the image the field's block (or the bytes) start, to place the line under its
    // region of the image comparison.
    std::size_t offset = 0;
};

// In image order; empty when the images are equal.
std::vector<FieldDifference> Diff(const SettingsImage& before, const SettingsImage& after);

// "Константы канала 3 / Kd: 0.805 → 0.818".
std::string DifferenceLine(const FieldDifference& difference);

} // namespace tl7r::config_diff
