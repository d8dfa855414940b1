#pragma once

#include <string>

namespace tl7r {

// A decimal integer with an optional sign; anything else, the empty text
// included, throws ConversionError with the message users know from the
// original program.
int StrToInt(const std::string& text);

// Same rule, without the throw.
bool TryStrToInt(const std::string& text, int& value);

} // namespace tl7r
