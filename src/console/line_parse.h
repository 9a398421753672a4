// How a finished input line becomes the text or the number the caller asked for. Pure functions,
// so every rule can be tested on its own.
#pragma once

#include <string>
#include <string_view>

namespace talmiro {

// The text item at the start of the line: leading blanks, tabs and line feeds skipped; a quoted
// text runs to the next double quote (or the end); otherwise up to the first comma, trailing
// blanks kept.
std::string lineText(std::string_view line);

// The number at the start of the line, 0 when there is none: decimal with fraction and E or D
// exponent, or &H, &O, &Q, &B (and & alone for octal) read as a signed 16-bit value. A number
// whose decimal exponent lies beyond +-306 reads as 0.
double lineNumber(std::string_view line);

// The value of c as a digit of any base up to 16 (either case of A to F), 99 when it is none.
int digitValue(char c);

}  // namespace talmiro
