/*
 * Checks that a registry over a shared string appends each tag with a trailing comma and keeps
 * duplicates, and that removing a tag drops one whole entry.
 */
#include "shell/windowregistry.h"

#include <gtest/gtest.h>

TEST(WindowRegistry, TagsAddAndRemoveWithTheirComma)
{
    std::string text;
    vanta::WindowRegistry r(text);
    r.add("POS");
    r.add("SO");
    r.add("BillLocal");
    r.add("SO");
    EXPECT_EQ(r.text(), "POS,SO,BillLocal,SO,");
    // Only the first of the two SO entries goes, with its comma; the later one stays, so contains
    // still finds it.
    r.remove("SO");
    EXPECT_EQ(r.text(), "POS,BillLocal,SO,");
    EXPECT_TRUE(r.contains("SO"));
    r.remove("SO");
    r.remove("POS");
    EXPECT_EQ(r.text(), "BillLocal,");
    EXPECT_FALSE(r.contains("POS"));
    r.remove("Local"); // not a whole tag
    EXPECT_EQ(r.text(), "BillLocal,");
}
