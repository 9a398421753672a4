// The parts of a request the class server reads by hand: a cookie among the Cookie headers, a
// field of a form, and any text from a client made fit for the teacher's terminal.
#pragma once

#include <string>
#include <vector>

#include "server/http_layer.h"

namespace talmiro {

// Without blanks (spaces, tabs, line ends) at either end.
std::string trimmed(const std::string& text);

// Every value of the cookie `name` in the request's Cookie headers, in the order sent: a page
// of another port of the same host can add one of the same name beside the server's own.
std::vector<std::string> cookieValues(const HttpRequest& request, const std::string& name);

// One field of an application/x-www-form-urlencoded body ("+" a space, %XX a byte; a broken
// %-escape is kept as it is); empty when it is not there.
std::string formValue(const std::string& body, const std::string& name);

// Control codes (an escape sequence could rewrite the screen) and bytes beyond ASCII shown as
// %XX, and cut short after 200 characters.
std::string loggable(const std::string& text);

// An IPv4 or IPv6 address, as written in a header or on a command line (no port, no name).
bool isIpAddress(const std::string& text);

// Who sent a request, seen through a reverse proxy. A proxy's own address is every client's,
// so the brakes and the log would count the whole school as one; but anyone can send the
// headers. Only when `peer` is one of `trustedProxies` is the last address of
// X-Forwarded-For (the one the proxy itself added; those before it are the client's word)
// taken as the client, and X-Forwarded-Proto "https" taken as TLS ended at the proxy.
struct ForwardedClient {
    std::string address;
    bool https = false;
};
ForwardedClient forwardedClient(const std::string& peer, const std::string& forwardedFor,
                                const std::string& forwardedProto,
                                const std::vector<std::string>& trustedProxies);

// The request's remoteAddress and httpsAtProxy set by forwardedClient from its headers (every
// X-Forwarded-For and X-Forwarded-Proto header, in the order sent).
void applyTrustedProxies(HttpRequest& request, const std::vector<std::string>& trustedProxies);
// The same on a copy (of a request whose body has not come yet).
HttpRequest throughTrustedProxies(HttpRequest request,
                                  const std::vector<std::string>& trustedProxies);

}  // namespace talmiro
