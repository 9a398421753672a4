/*
 * Picks cookies, form fields and the client's address out of an HTTP request, and makes text from
 * a client fit to print. For a request that came through a proxy, applyTrustedProxies gathers the
 * forwarding headers, forwardedClient decides whether they count, and canonicalAddress lets
 * addresses be compared whatever their spelling. The functions keep no state between calls.
 */
#include "server/request_fields.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cctype>

namespace talmiro {

namespace {

// Gives -1 for a character that is no hex digit, which formValue tests before it decodes; 'f' and
// 'F' both give 15.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// An address in one spelling, so that ::ffff:10.0.0.1 is 10.0.0.1 and 2001:DB8::1 is 2001:db8::1.
std::string canonicalAddress(const std::string& text) {
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        char out[INET_ADDRSTRLEN];
        return ::inet_ntop(AF_INET, &v4, out, sizeof(out));
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) {
        return "";
    }
    char out[INET6_ADDRSTRLEN];
    // A mapped address holds its IPv4 part in bytes 12 to 15. A socket serving both families names
    // IPv4 peers this way, and without this step such a peer would not match a proxy listed as
    // 10.0.0.1.
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        return ::inet_ntop(AF_INET, &v6.s6_addr[12], out, sizeof(out));
    }
    return ::inet_ntop(AF_INET6, &v6, out, sizeof(out));
}

// The last of a comma-separated list, without blanks.
std::string lastItem(const std::string& list) {
    const std::size_t comma = list.rfind(',');
    return trimmed(comma == std::string::npos ? list : list.substr(comma + 1));
}

}  // namespace

bool isIpAddress(const std::string& text) {
    return !canonicalAddress(text).empty();
}

ForwardedClient forwardedClient(const std::string& peer, const std::string& forwardedFor,
                                const std::string& forwardedProto,
                                const std::vector<std::string>& trustedProxies) {
    ForwardedClient client{peer, false};
    const std::string from = canonicalAddress(peer);
    bool trusted = false;
    for (const std::string& proxy : trustedProxies) {
        // The peer must have parsed: canonicalAddress gives an empty string for any text that is
        // no address, so two unreadable ones would otherwise count as equal.
        trusted = trusted || (!from.empty() && canonicalAddress(proxy) == from);
    }
    if (!trusted) {
        return client;
    }
    const std::string forwarded = canonicalAddress(lastItem(forwardedFor));
    // A missing header, or a last item that is no bare address (one with a port, say), leaves the
    // peer's address in place; the protocol is still read.
    if (!forwarded.empty()) {
        client.address = forwarded;
    }
    client.https = strcasecmp(lastItem(forwardedProto).c_str(), "https") == 0;
    return client;
}

void applyTrustedProxies(HttpRequest& request, const std::vector<std::string>& trustedProxies) {
    if (trustedProxies.empty()) {
        return;
    }
    std::string forwardedFor;
    std::string forwardedProto;
    for (const auto& [name, value] : request.headers) {
        if (strcasecmp(name.c_str(), "X-Forwarded-For") == 0) {
            // Joining with commas keeps the order of several headers: "a" and then "b, c" become
            // ",a,b, c", whose last item is c. The leading comma does no harm, as only the last
            // item is read.
            forwardedFor += "," + value;
        } else if (strcasecmp(name.c_str(), "X-Forwarded-Proto") == 0) {
            forwardedProto += "," + value;
        }
    }
    const ForwardedClient client =
        forwardedClient(request.remoteAddress, forwardedFor, forwardedProto, trustedProxies);
    // Apply this once per request: from here on remoteAddress is the client's, and a second call
    // would look for that among the proxies.
    request.remoteAddress = client.address;
    request.httpsAtProxy = client.https;
}

HttpRequest throughTrustedProxies(HttpRequest request,
                                  const std::vector<std::string>& trustedProxies) {
    applyTrustedProxies(request, trustedProxies);
    return request;
}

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
            // The "=" must follow the name at once, so that looking for "sid" does not find
            // "sid2=x". Case counts in the name.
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
    // With "<=" an empty body still goes round once and finds nothing; the loop ends because at
    // becomes one more than the size.
    while (at <= body.size()) {
        std::size_t end = body.find('&', at);
        if (end == std::string::npos) {
            end = body.size();
        }
        const std::string pair = body.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        // The name is compared as sent, without decoding, and the first field that matches wins.
        if (equals != std::string::npos && pair.compare(0, equals, name) == 0 &&
            equals == name.size()) {
            std::string value;
            for (std::size_t i = equals + 1; i < pair.size(); ++i) {
                if (pair[i] == '+') {
                    // Both digits must lie within the pair: "%41" gives 4 * 16 + 1 = 65, an "A",
                    // while "%4" at the end stays as it is.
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
    // The limit counts bytes of the input, so the shown text can reach 600 characters before the
    // dots.
    for (char c : text.substr(0, 200)) {
        // Where char is signed, a byte from 128 up would be negative and give a wrong index into
        // kHex.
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
