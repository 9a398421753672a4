#include "server/request_fields.h"

#include <strings.h>

#include <cctype>

namespace talmiro {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

std::string trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return "";
    }
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::vector<std::string> cookieValues(const HttpRequest& request, const std::string& name) {
    std::vector<std::string> found;
    for (const auto& [key, header] : request.headers) {
        if (key.size() != 6 || ::strncasecmp(key.c_str(), "Cookie", 6) != 0) {
            continue;
        }
        std::size_t at = 0;
        while (at < header.size()) {
            std::size_t end = header.find(';', at);
            if (end == std::string::npos) {
                end = header.size();
            }
            const std::string pair = trimmed(header.substr(at, end - at));
            if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 &&
                pair[name.size()] == '=') {
                found.push_back(pair.substr(name.size() + 1));
            }
            at = end + 1;
        }
    }
    return found;
}

std::string formValue(const std::string& body, const std::string& name) {
    std::size_t at = 0;
    while (at <= body.size()) {
        std::size_t end = body.find('&', at);
        if (end == std::string::npos) {
            end = body.size();
        }
        const std::string pair = body.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos && pair.compare(0, equals, name) == 0 &&
            equals == name.size()) {
            std::string value;
            for (std::size_t i = equals + 1; i < pair.size(); ++i) {
                if (pair[i] == '+') {
                    value += ' ';
                } else if (pair[i] == '%' && i + 2 < pair.size() && hexValue(pair[i + 1]) >= 0 &&
                           hexValue(pair[i + 2]) >= 0) {
                    value += static_cast<char>(hexValue(pair[i + 1]) * 16 + hexValue(pair[i + 2]));
                    i += 2;
                } else {
                    value += pair[i];
                }
            }
            return value;
        }
        at = end + 1;
    }
    return "";
}

std::string loggable(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (char c : text.substr(0, 200)) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code >= 127) {
            shown += '%';
            shown += kHex[code >> 4];
            shown += kHex[code & 15];
        } else {
            shown += c;
        }
    }
    return text.size() > 200 ? shown + "..." : shown;
}

}  // namespace talmiro
