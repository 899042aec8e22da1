// The gateway's request log line: form, user, time and outcome; a statement's error never
// quoted, since it may carry the statement's values.
#include "base/gbk.h"
#include "gatewayservice.h"

#include <gtest/gtest.h>

using vanta::gateway::GatewayService;

TEST(RequestLog, LineNamesFormUserTimeAndOutcome)
{
    struct Case {
        GatewayService::RequestNote note;
        std::string body;
        std::string expected;
    };
    // An error whose message quotes a statement value; in the case that uses it, the expected line
    // stops at "error" with nothing quoted after it.
    const std::string sqlError = GatewayService::errorText("near \"'秘密值'\": syntax error");
    for (const Case& c : {
             // An ok line counts the body's bytes ("sid=0123" gives 8, "0" gives 1). A quote or
             // newline in the user becomes ?, so bo'ss\n shows as bo?ss?. An empty user is written
             // as - and an empty form as "unknown form". The error text is quoted only in the
             // cases whose note has true as its third field.
             Case{{"login", "boss", true}, "sid=0123", "vanta-gateway: 127.0.0.1 login user 'boss' 2.5 ms ok, 8 bytes"},
             Case{{"login", "bo'ss\n", true}, GatewayService::errorText("用户名或密码不正确。"),
                  "vanta-gateway: 127.0.0.1 login user 'bo?ss?' 2.5 ms error '用户名或密码不正确。'"},
             Case{{"table query", "boss", false}, sqlError, "vanta-gateway: 127.0.0.1 table query user 'boss' 2.5 ms error"},
             Case{{"transaction", "demo", false}, "0", "vanta-gateway: 127.0.0.1 transaction user 'demo' 2.5 ms ok, 1 bytes"},
             Case{{"", "", true}, GatewayService::errorText("请求格式不正确。"),
                  "vanta-gateway: 127.0.0.1 unknown form user - 2.5 ms error '请求格式不正确。'"},
         })
        EXPECT_EQ(GatewayService::requestLine("127.0.0.1", c.note, 2.5, c.body), c.expected);
}
