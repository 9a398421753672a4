// The fields the server reads out of requests by hand, case by case.
#include "server/request_fields.h"

#include <gtest/gtest.h>

namespace talmiro {
namespace {

TEST(RequestFields, FormFields) {
    struct Case {
        const char* body;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"code=abc", "code", "abc"},
        {"x=1&code=a+b%2Bc", "code", "a b+c"},
        {"code=%41%4a%4A", "code", "AJJ"},
        {"code=50%", "code", "50%"},  // a broken escape is kept as it is
        {"code=%4", "code", "%4"},
        {"code=%zz", "code", "%zz"},
        {"codes=1&code=2", "code", "2"},  // only the whole name
        {"xcode=1", "code", ""},
        {"code", "code", ""},  // a name without a value
        {"", "code", ""},
        {"code=&other=1", "code", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(formValue(c.body, c.name), c.value);
    }
    // A NUL byte is kept, not the end of the value (the code comparison sees it).
    EXPECT_EQ(formValue("code=%00x", "code"), std::string("\0x", 2));
}

TEST(RequestFields, EveryValueOfACookieInTheOrderSent) {
    HttpRequest request;
    request.headers = {{"cookie", "a=1; talmiro_teacher=first;b=2"},
                       {"Host", "x"},
                       {"Cookie", " talmiro_teacher=second ; talmiro_teacherx=no"}};
    EXPECT_EQ(cookieValues(request, "talmiro_teacher"),
              (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(cookieValues(request, "missing").empty());
}

TEST(RequestFields, LoggableTextCannotDriveATerminal) {
    EXPECT_EQ(loggable("/a\x1b[2J\x07\xc3\xa9"), "/a%1B[2J%07%C3%A9");
    const std::string longPath(300, 'p');
    EXPECT_EQ(loggable(longPath), std::string(200, 'p') + "...");
}

// Only the proxies named are believed; anyone else's headers change nothing.
TEST(RequestFields, ForwardedClientIsBelievedFromATrustedProxyAlone) {
    struct Case {
        const char* peer;
        const char* forwardedFor;
        const char* forwardedProto;
        std::vector<std::string> trusted;
        const char* address;
        bool https;
    };
    const std::vector<std::string> proxy{"10.0.5.2"};
    const Case cases[] = {
        // No proxy trusted: the headers are anyone's word.
        {"10.0.5.2", "192.168.1.7", "https", {}, "10.0.5.2", false},
        // A peer that is not the proxy: ignored, whatever it claims.
        {"192.168.1.9", "192.168.1.7", "https", proxy, "192.168.1.9", false},
        {"10.0.5.2", "192.168.1.7", "https", proxy, "192.168.1.7", true},
        // The last address is the one the proxy added; those before it the client wrote.
        {"10.0.5.2", "6.6.6.6, 192.168.1.7", "http", proxy, "192.168.1.7", false},
        {"10.0.5.2", ",6.6.6.6,192.168.1.7 ", "HTTPS", proxy, "192.168.1.7", true},
        // No address, or none that is one: the proxy's own stays.
        {"10.0.5.2", "", "", proxy, "10.0.5.2", false},
        {"10.0.5.2", "unknown", "", proxy, "10.0.5.2", false},
        {"10.0.5.2", "192.168.1.7:4431", "", proxy, "10.0.5.2", false},
        // One spelling per address: a mapped IPv4 peer, IPv6 in capitals.
        {"::ffff:10.0.5.2", "2001:DB8::7", "https", proxy, "2001:db8::7", true},
        {"2001:db8::2", "192.168.1.7", "", {"10.0.5.3", "2001:DB8::2"}, "192.168.1.7", false},
        // Proto lists: the proxy's last word counts.
        {"10.0.5.2", "192.168.1.7", "https, http", proxy, "192.168.1.7", false},
    };
    for (const Case& c : cases) {
        const ForwardedClient client =
            forwardedClient(c.peer, c.forwardedFor, c.forwardedProto, c.trusted);
        EXPECT_EQ(client.address, c.address) << c.peer << " / " << c.forwardedFor;
        EXPECT_EQ(client.https, c.https) << c.peer << " / " << c.forwardedProto;
    }
}

// Every header of the name counts, in the order sent: a second X-Forwarded-For the proxy
// appended is the one that holds its word.
TEST(RequestFields, ForwardedHeadersAreReadInTheOrderSent) {
    HttpRequest request;
    request.remoteAddress = "127.0.0.1";
    request.headers = {{"x-forwarded-for", "6.6.6.6"},
                       {"X-Forwarded-Proto", "http"},
                       {"X-Forwarded-For", "192.168.1.7"},
                       {"X-FORWARDED-PROTO", "https"}};
    applyTrustedProxies(request, {"127.0.0.1"});
    EXPECT_EQ(request.remoteAddress, "192.168.1.7");
    EXPECT_TRUE(request.httpsAtProxy);
}

}  // namespace
}  // namespace talmiro
