#pragma once

#include <string>

namespace tl7r {

// The archive files are read by other Windows tools of the plant, so they stay
// in the code page those tools expect; the program itself works in UTF-8.
// Characters with no place in the code page become '?'.
std::string Utf8ToCp1251(const std::string& utf8);
std::string Cp1251ToUtf8(const std::string& cp1251);

} // namespace tl7r
