#pragma once
// Reading numbers out of texts the way the platform's string type does.
#include <string_view>

namespace tesmora {

// The longest leading part of the text (after white space) that forms a decimal number, as a
// double: "1.5.2" gives 1.5, "-" or "" give 0. Locale-independent.
double leadingDoubleValue(std::string_view text);
// The same read as a single-precision number.
float leadingFloatValue(std::string_view text);

// Compares two texts with runs of digits compared as numbers ("5.10" after "5.9"); -1, 0 or 1.
int compareNumerically(std::string_view a, std::string_view b);

}  // namespace tesmora
