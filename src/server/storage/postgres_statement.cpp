/*
 * Pure text conversions on both sides of a PostgreSQL statement, plus a check on connection URLs.
 * SQL text is rewritten before it is sent, and each column's text is turned into a typed value
 * afterwards, chosen by its type number. A helper that cannot read its input returns nullopt
 * instead of throwing, and the column conversion then falls back to plain text. No state is kept
 * between calls.
 */
#include "server/storage/postgres_statement.h"

#include <cctype>
#include <charconv>

namespace talmiro::storage::postgres {

namespace {

// PostgreSQL's numbers for the built-in types a statement of ours gives back.
constexpr unsigned kBool = 16;
constexpr unsigned kBytea = 17;
constexpr unsigned kInt8 = 20;
constexpr unsigned kInt2 = 21;
constexpr unsigned kInt4 = 23;
constexpr unsigned kOid = 26;
constexpr unsigned kNumeric = 1700;

// The whole text must be one number that fits 64 bits: "12" gives 12, while "12.5" stops at the
// point, and that, an overflow or an empty text gives nullopt.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return number;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

// Copies the text in one pass and changes only the ? before a digit, so "a = ?12" becomes "a =
// $12" and the length stays the same.
std::string numberedParameters(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            // A doubled quote inside is two quoted parts one after the other: the same result.
            const std::size_t end = sql.find(c, i + 1);
            // An unclosed quote runs to the end of the text. i is then set one short, because the
            // loop's ++i moves it on to stop.
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 1;
            out.append(sql.substr(i, stop - i));
            i = stop - 1;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t end = sql.find('\n', i);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end;
            out.append(sql.substr(i, stop - i));
            i = stop - 1;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 2;
            out.append(sql.substr(i, stop - i));
            i = stop - 1;
        } else if (c == '?' && i + 1 < sql.size() &&
                   std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
            out += '$';
        } else {
            out += c;
        }
    }
    return out;
}

// "\x0001ff" gives three bytes, and a bare "\x" gives an empty string, not nullopt. The even
// length checked first means that text[i + 1] below always exists.
std::optional<std::string> bytesOfHex(std::string_view text) {
    if (text.size() < 2 || text[0] != '\\' || text[1] != 'x' || text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve((text.size() - 2) / 2);
    for (std::size_t i = 2; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// No input gives a null value here, so a caller must recognise NULL before calling. A number or
// bytea that does not parse keeps its text.
Value valueOfColumn(unsigned type_oid, std::string_view text) {
    switch (type_oid) {
        case kInt8:
        case kInt4:
        case kInt2:
        case kOid:
        case kNumeric:
            if (const auto number = wholeNumber(text)) {
                return *number;
            }
            break;
        case kBool:
            return std::int64_t{text == "t" ? 1 : 0};
        case kBytea:
            if (auto bytes = bytesOfHex(text)) {
                return Bytes{std::move(*bytes)};
            }
            break;
        default:
            break;
    }
    return std::string(text);
}

bool urlCarriesPassword(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme != std::string_view::npos) {
        const std::string_view rest = url.substr(scheme + 3);
        const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
        // Only a colon before the last @ counts: "u:p@h" carries a password, while in "u@h:5432"
        // the colon belongs to the port.
        const std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos &&
            authority.substr(0, at).find(':') != std::string_view::npos) {
            return true;
        }
    }
    const std::size_t query = url.find('?');
    if (query == std::string_view::npos) {
        return false;
    }
    const std::string_view options = url.substr(query + 1);
    for (std::size_t start = 0; start <= options.size();) {
        const std::size_t end = options.find('&', start);
        const std::string_view option = options.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // The whole option name is compared, so "passfile=x" does not match.
        if (option.substr(0, option.find('=')) == "password") {
            return true;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace talmiro::storage::postgres
