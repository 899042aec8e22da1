// The refund rules at the till: what may be taken back of a collected sale, and for how much.
#include "documents/pos/refundrules.h"

#include <gtest/gtest.h>

using namespace vanta::documents;

namespace {

// A collected sale: three earphones (two lines, same warehouse) and one serial-numbered phone.
SaleRecord sale(double received = 1199)
{
    SaleRecord s;
    s.number = "SO-20261216-0001";
    s.typeName = "销售单";
    s.collected = true;
    s.customerId = 12;
    s.customerName = "张三";
    s.totalAmount = 1199;
    s.received = received;
    s.lines = {{2, "耳机", 1, "主仓", "副", 3, 50, 20, false},
               {1, "手机", 1, "主仓", "台", 1, 999, 800, true},
               {2, "耳机", 1, "主仓", "副", 1, 50, 20, false}};
    s.serials = {{1, "SN-0001"}};
    return s;
}

EarlierReturn earphonesBack(double quantity, double refunded)
{
    return {"SB-20261216-0001", refunded, {{2, 1, quantity}}, {}};
}

struct Case {
    const char* name;
    SaleRecord sale;
    std::vector<EarlierReturn> earlier;
    std::vector<ReturnRequest> requests;
    const char* refusal; // nullptr: the plan passes
    double refund;       // cash paid back when it passes
};

} // namespace

TEST(RefundRules, WhatMayBeTakenBackAndForHowMuch)
{
    SaleRecord returnOfReturn = sale();
    returnOfReturn.number = "SB-20261216-0002";
    returnOfReturn.typeName = "销售退货单";
    SaleRecord held = sale();
    held.collected = false;
    SaleRecord purchase = sale();
    purchase.number = "IO-20261216-0003";
    purchase.typeName = "进货单";

    const Case cases[] = {
        {"part of one line", sale(), {}, {{0, 2, {}}}, nullptr, 100},
        {"both lines of the same goods", sale(), {}, {{0, 3, {}}, {2, 1, {}}}, nullptr, 200},
        {"more than the line sold", sale(), {}, {{0, 3, {}}, {2, 2, {}}}, "【耳机】最多还能退 1副，本次要退 2副。", 0},
        {"earlier returns count", sale(), {earphonesBack(2, 100)}, {{0, 3, {}}}, "【耳机】最多还能退 1副，本次要退 3副。", 0},
        {"what earlier returns left", sale(), {earphonesBack(2, 100)}, {{0, 1, {}}, {2, 1, {}}}, nullptr, 100},
        {"return of a return", returnOfReturn, {}, {{0, 1, {}}},
         "单据 SB-20261216-0002 是销售退货单，退货单不能再退货。", 0},
        {"not a sale", purchase, {}, {{0, 1, {}}}, "单据 IO-20261216-0003 不是销售单，不能退货。", 0},
        {"sale not collected", held, {}, {{0, 1, {}}}, "单据 SO-20261216-0001 尚未收款，不能退货。", 0},
        {"serial as sold", sale(), {}, {{1, 1, {"SN-0001"}}}, nullptr, 999},
        {"serial not sold", sale(), {}, {{1, 1, {"SN-0002"}}},
         "序列号 SN-0002 不是单据 SO-20261216-0001 售出的【手机】，不能退货。", 0},
        {"serial missing", sale(), {}, {{1, 1, {}}}, "【手机】退 1台，请输入 1 个售出的序列号。", 0},
        {"refund above what the sale brought in", sale(), {earphonesBack(1, 1180)}, {{1, 1, {"SN-0001"}}},
         "退款金额 999.00 超过单据 SO-20261216-0001 还能退的金额 19.00，不能退货。", 0},
        {"nothing marked", sale(), {}, {{0, 0, {}}}, "请选择要退货的商品和数量。", 0},
        {"negative quantity", sale(), {}, {{0, -1, {}}}, "【耳机】的退货数量不能小于0。", 0},
        // 10% off the whole sale: a part pays back its share, the rest pays what is left.
        {"discounted part", sale(1079.1), {}, {{0, 1, {}}}, nullptr, 45},
        {"discounted rest after a part", sale(1079.1), {earphonesBack(1, 45)},
         {{0, 2, {}}, {1, 1, {"SN-0001"}}, {2, 1, {}}}, nullptr, 1034.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RefundCheck r = planRefund(c.sale, c.earlier, c.requests);
        if (c.refusal) {
            EXPECT_FALSE(r.plan.has_value());
            EXPECT_EQ(r.refusal, c.refusal);
            continue;
        }
        ASSERT_TRUE(r.plan.has_value()) << r.refusal;
        EXPECT_DOUBLE_EQ(r.plan->refund, c.refund);
        EXPECT_DOUBLE_EQ(r.plan->goodsAmount - r.plan->discount, r.plan->refund);
        for (const RefundLine& l : r.plan->lines)
            EXPECT_DOUBLE_EQ(l.amount, l.quantity * l.sold.price); // the sale's prices
    }
}

TEST(RefundRules, ReturnableQuantitiesFollowTheLinesInOrder)
{
    // Three earphones came back before: the first line is used up, the last one is untouched.
    EXPECT_EQ(returnableQuantities(sale(), {earphonesBack(3, 150)}), (std::vector<double>{0, 1, 1}));
    EXPECT_EQ(returnableQuantities(sale(), {}), (std::vector<double>{3, 1, 1}));
    EXPECT_DOUBLE_EQ(refundableAmount(sale(), {earphonesBack(3, 150)}), 1049);
}

TEST(RefundRules, SerialReturnedBeforeIsRefused)
{
    SaleRecord s = sale();
    s.lines[1].quantity = 2;
    s.serials.push_back({1, "SN-0002"});
    EarlierReturn phone{"SB-1", 999, {{1, 1, 1}}, {{1, "SN-0001"}}};
    const RefundCheck r = planRefund(s, {phone}, {{1, 1, {"SN-0001"}}});
    EXPECT_EQ(r.refusal, "序列号 SN-0001 已经退过货。");
    const RefundCheck twice = planRefund(s, {}, {{1, 2, {"SN-0002", "SN-0002"}}});
    EXPECT_EQ(twice.refusal, "序列号 SN-0002 输入了两次。");
}

TEST(RefundRules, AmountsAreCentsAsTheTillRoundsThem)
{
    // 1.005 a piece: the till charged 1.01 for one (3.02 for three), so one back pays 1.01,
    // although 1.005 * 100 is just below 100.5 as a double.
    SaleRecord s = sale(3.02);
    s.totalAmount = 3.02;
    s.lines = {{5, "螺丝", 1, "主仓", "个", 3, 1.005, 0.5, false}};
    s.serials.clear();
    const RefundCheck one = planRefund(s, {}, {{0, 1, {}}});
    ASSERT_TRUE(one.plan.has_value()) << one.refusal;
    EXPECT_DOUBLE_EQ(one.plan->lines.at(0).amount, 1.01);
    EXPECT_DOUBLE_EQ(one.plan->refund, 1.01);
    EXPECT_DOUBLE_EQ(one.plan->discount, 0);
    // The last two back pay exactly what is left.
    const RefundCheck rest = planRefund(s, {{"SB-1", 1.01, {{5, 1, 1}}, {}}}, {{0, 2, {}}});
    ASSERT_TRUE(rest.plan.has_value()) << rest.refusal;
    EXPECT_DOUBLE_EQ(rest.plan->refund, 2.01);
}
