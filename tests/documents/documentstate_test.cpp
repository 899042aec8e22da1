// The document state the windows show: which commands a stored, uploaded or collected document
// still allows, and what a blank document and a newly shown draft leave of the last one.
#include "documents/documentstate.h"

#include <gtest/gtest.h>

using namespace vanta::documents;

TEST(DocumentState, WhatAStoredUploadedOrCollectedDocumentAllows)
{
    struct Case {
        bool uploaded, collected;
        bool savable, deletable;
    } cases[] = {
        {false, false, true, true},  // a local draft
        {false, true, false, false}, // a collected sale only here: kept until the server has it
        {true, true, false, true},   // a collected sale on the server: its local copy may go
        {true, false, false, true},  // an uploaded draft
    };
    for (const Case& c : cases) {
        DocumentState d;
        d.showStored(c.uploaded, c.collected);
        EXPECT_EQ(d.savable(), c.savable) << c.uploaded << c.collected;
        EXPECT_EQ(d.deletable(), c.deletable) << c.uploaded << c.collected;
    }
}

TEST(DocumentState, ABlankDocumentKeepsNothingOfTheLastButItsCustomer)
{
    DocumentState d(CashPlan::Follower::Cash);
    d.setCustomer("12", "张三");
    d.showStored(true, true);
    d.modified = true;
    d.deletedLines = ",3";
    d.plan.discount = 5;
    d.plan.recompute(100);
    d.startBlank();
    EXPECT_FALSE(d.stored || d.uploaded || d.collected || d.modified);
    EXPECT_TRUE(d.savable());
    EXPECT_EQ(d.deletedLines, "");
    EXPECT_EQ(d.plan.net, 0);
    EXPECT_EQ(d.plan.follower, CashPlan::Follower::Cash) << "the till's plan stays the till's";
    EXPECT_EQ(d.customerKey, "12");
    d.setCustomer("-1", "张三");
    EXPECT_FALSE(d.hasCustomer());
    EXPECT_EQ(d.customerName, "") << "no customer, no name";
}
