// The gateway address and account set name derived from the login page address.
#include "config/gatewayaddress.h"

#include <gtest/gtest.h>

using namespace vanta;

TEST(GatewayTarget, DerivedFromLoginPageAddress)
{
    struct Case {
        const char* address;
        const char* gateway;
        const char* accountSet;
    };
    const Case cases[] = {
        {"http://host/path/Login.aspx?db=A01&lang=cn", "http://host/path/webservice/api.aspx?", "A01"},
        {"http://host/Login.aspx?db=A01&u=1", "http://host/webservice/api.aspx?", "A01"},
        // No "&" after the account set: empty name.
        {"http://host/Login.aspx?db=A01", "http://host/webservice/api.aspx?", ""},
        // No ".aspx": nothing in front of the gateway page.
        {"http://host/login?db=B7&x=1", "webservice/api.aspx?", "B7"},
        {"", "webservice/api.aspx?", ""},
        // No "?db=": the first three characters are cut, the rest up to "&" is taken.
        {"http://host/Login.aspx?x=1&y=2", "http://host/webservice/api.aspx?", "p://host/Login.aspx?x=1"},
        // The page name is taken to be five characters long, whatever it is.
        {"http://host/a/Index1.aspx?db=C&", "http://host/a/Iwebservice/api.aspx?", "C"},
        {"Login.aspx?db=A01&", "webservice/api.aspx?", "A01"},
        {"/Login.aspx?db=A01&", "/webservice/api.aspx?", "A01"},
        // First occurrences count.
        {"http://h/Login.aspx?db=A&b=1?db=Z&", "http://h/webservice/api.aspx?", "A"},
        {"http://h/Login.aspx?lang=cn&db=A01&", "http://h/webservice/api.aspx?", "p://h/Login.aspx?lang=cn"},
        // Chinese characters count two positions each (GBK bytes).
        {"http://主机/门店/Login.aspx?db=账套一&k=1", "http://主机/门店/webservice/api.aspx?", "账套一"},
        // A cut that would split a character keeps the whole character out.
        {"http://h/登录页.aspx?db=A&", "http://h/webservice/api.aspx?", "A"},
    };
    for (const auto& c : cases) {
        GatewayTarget t = deriveGatewayTarget(c.address);
        EXPECT_EQ(t.gatewayAddress, c.gateway) << c.address;
        EXPECT_EQ(t.accountSetName, c.accountSet) << c.address;
    }
}
