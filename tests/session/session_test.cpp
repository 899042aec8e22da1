// The session: online flag, the gateway pair under one lock, and the password kept out of output.
#include "session/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vanta;

TEST(Session, OnlineMeansNonEmptySessionParameters)
{
    // online() is true exactly when the session parameters are non-empty. goOffline empties them.
    Session s;
    EXPECT_FALSE(s.online());
    s.setSessionParameters("&sid=42&uid=7");
    EXPECT_TRUE(s.online());
    s.goOffline();
    EXPECT_FALSE(s.online());
    EXPECT_EQ(s.sessionParameters(), "");
}

TEST(Session, LoginPageAddressGivesGatewayAndAccountSet)
{
    Session s;
    s.programFolder = "/opt/vanta/";
    // The gateway address is the page's folder plus webservice/api.aspx?. The db value becomes the
    // account set, other query parameters are ignored, and settings keeps the same page address.
    s.setLoginPageAddress("http://shop.example/erp/Login.aspx?db=A01&lang=cn");
    EXPECT_EQ(s.gatewayAddress(), "http://shop.example/erp/webservice/api.aspx?");
    EXPECT_EQ(s.accountSetName, "A01");
    EXPECT_EQ(s.settings.loginPageAddress, s.loginPageAddress);
    // file() appends the name to programFolder, which already ends in a separator.
    EXPECT_EQ(s.file("Ledo.db"), "/opt/vanta/Ledo.db");
}

TEST(Session, WorkerAlwaysSeesAMatchingGatewayPair)
{
    Session s;
    const Session::GatewayLink a{"http://a/webservice/api.aspx?", "&sid=a"};
    const Session::GatewayLink b{"http://b/webservice/api.aspx?", "&sid=b"};
    s.setGatewayLink(a);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    // The worker reads the pair continuously while the main thread alternates between two pairs
    // 20000 times. A pair mixing a's address with b's parameters counts as torn, so zero shows
    // both fields are read and written together.
    std::thread worker([&] {
        while (!stop) {
            Session::GatewayLink l = s.gatewayLink();
            bool ok = (l.gatewayAddress == a.gatewayAddress && l.sessionParameters == a.sessionParameters) ||
                      (l.gatewayAddress == b.gatewayAddress && l.sessionParameters == b.sessionParameters);
            if (!ok)
                ++torn;
        }
    });
    for (int i = 0; i < 20000; ++i)
        s.setGatewayLink(i % 2 ? a : b);
    stop = true;
    worker.join();
    EXPECT_EQ(torn, 0);
}

TEST(Session, DescriptionNeverShowsThePasswordOrTheSessionParameters)
{
    Session s;
    s.loginName = "demo";
    s.setPassword("Secret-密码-123");
    s.setSessionParameters("&token=abcdef");
    // describe masks the password as *** and leaves out the session parameters entirely, while
    // password() still returns the real value.
    std::string d = s.describe();
    EXPECT_EQ(d.find("Secret"), std::string::npos);
    EXPECT_EQ(d.find("abcdef"), std::string::npos);
    EXPECT_NE(d.find("登陆名=demo"), std::string::npos);
    EXPECT_NE(d.find("密码=***"), std::string::npos);
    EXPECT_EQ(s.password(), "Secret-密码-123");
}
