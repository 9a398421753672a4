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

}  // namespace
}  // namespace talmiro
