#pragma once

#include <string>

namespace tl7r {

// A decimal integer with an optional sign; anything else, the empty text
// included, throws ConversionError with ConversionErrorText.
int StrToInt(const std::string& text);

// "'<text>' не является допустимым целым числом"
std::string ConversionErrorText(const std::string& text);

// Same rule, without the throw.
bool TryStrToInt(const std::string& text, int& value);

} // namespace tl7r
