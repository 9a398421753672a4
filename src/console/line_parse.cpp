/*
 * Reads one item from the start of an input line, as text or as a number, and ignores whatever
 * follows it. Both readers first pass over leading blanks; the number reader then hands a line
 * starting with '&' to the radix reader, or gathers a decimal spelling for strtod. Input with no
 * usable number gives 0, so a caller cannot tell it from a typed zero.
 */
#include "console/line_parse.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace talmiro {

namespace {

// For a line of blanks alone this is line.size(), which substr() still accepts and turns into an
// empty rest.
std::size_t skipLeading(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) {
        ++i;
    }
    return i;
}

// Reading stops at the first character that is no digit of the base: "B102" gives 2, from "10",
// and "17" without a letter is octal 15.
double radixNumber(std::string_view rest) {
    // rest starts after the '&'
    int base = 8;
    std::size_t i = 0;
    if (!rest.empty()) {
        switch (rest[0]) {
            case 'H':
            case 'h':
                base = 16;
                i = 1;
                break;
            case 'O':
            case 'o':
            case 'Q':
            case 'q':
                base = 8;
                i = 1;
                break;
            case 'B':
            case 'b':
                base = 2;
                i = 1;
                break;
            default:
                break;
        }
    }
    long long value = 0;
    bool anyDigit = false;
    // The 99 that digitValue() returns for other characters is above every base, so it ends the
    // loop.
    for (; i < rest.size() && digitValue(rest[i]) < base; ++i) {
        anyDigit = true;
        value = value * base + digitValue(rest[i]);
        // Tested after each digit, so value cannot overflow however long the line is.
        if (value > 0xFFFF) {
            return 0;  // does not fit in 16 bits
        }
    }
    if (!anyDigit) {
        return 0;
    }
    // The upper half of the range is negative: FFFF gives -1, 8000 gives -32768 and 7FFF gives
    // 32767.
    return static_cast<double>(value >= 0x8000 ? value - 0x10000 : value);
}

}  // namespace

int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 99;
}

std::string lineText(std::string_view line) {
    std::size_t i = skipLeading(line);
    // Quotes let a comma into the text: "a, b" in quotes gives a, b, while unquoted it gives a.
    if (i < line.size() && line[i] == '"') {
        std::size_t close = line.find('"', i + 1);
        return std::string(line.substr(
            i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1));
    }
    std::string_view rest = line.substr(i);
    return std::string(rest.substr(0, rest.find(',')));
}

double lineNumber(std::string_view line) {
    std::size_t i = skipLeading(line);
    std::string_view rest = line.substr(i);
    if (!rest.empty() && rest[0] == '&') {
        return radixNumber(rest.substr(1));
    }
    // Collect the longest decimal number at the start, D exponents spelled as E for strtod.
    std::string number;
    std::size_t j = 0;
    if (j < rest.size() && (rest[j] == '+' || rest[j] == '-')) {
        number += rest[j++];
    }
    // Digits on either side of the point count, so "5." and ".5" are numbers, while "-" or "."
    // alone gives 0.
    bool anyDigit = false;
    while (j < rest.size() && std::isdigit(static_cast<unsigned char>(rest[j]))) {
        number += rest[j++];
        anyDigit = true;
    }
    if (j < rest.size() && rest[j] == '.') {
        number += rest[j++];
        while (j < rest.size() && std::isdigit(static_cast<unsigned char>(rest[j]))) {
            number += rest[j++];
            anyDigit = true;
        }
    }
    if (!anyDigit) {
        return 0;
    }
    if (j < rest.size() && (rest[j] == 'E' || rest[j] == 'e' || rest[j] == 'D' || rest[j] == 'd')) {
        // Kept apart until a digit is seen, so "3E+" reads as 3 and "1D3" as 1000.
        std::string exponent = "e";
        std::size_t k = j + 1;
        if (k < rest.size() && (rest[k] == '+' || rest[k] == '-')) {
            exponent += rest[k++];
        }
        bool expDigit = false;
        while (k < rest.size() && std::isdigit(static_cast<unsigned char>(rest[k]))) {
            exponent += rest[k++];
            expDigit = true;
        }
        if (expDigit) {
            number += exponent;
        }
    }
    double value = std::strtod(number.c_str(), nullptr);
    double magnitude = std::fabs(value);
    // Zero is let through before the lower bound is tested; 1e400 becomes infinite in strtod and
    // so gives 0.
    if (!std::isfinite(value) || (magnitude != 0 && (magnitude >= 1e307 || magnitude < 1e-306))) {
        return 0;
    }
    return value;
}

}  // namespace talmiro
