/*
 * Checks a refund against a collected sale and builds its plan. planRefund asks refusalOfSale
 * first, then takes each line's remaining quantity from returnableQuantities. It then walks the
 * cashier's requests, checking quantities and serial numbers and summing line amounts, and caps
 * the money with refundableAmount. Each check returns at the first refusal, so the returned
 * RefundCheck carries either a plan or a message. The two text helpers only format numbers for
 * those messages.
 */
#include "documents/pos/refundrules.h"

#include "base/number.h"
#include "documents/linedatasets.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace vanta::documents {

namespace {

// Quantities are compared with a small tolerance: they come from sums of stored doubles.
constexpr double kEpsilon = 1e-9;

using GoodsPlace = std::pair<std::int64_t, std::int64_t>; // goods id, warehouse id

std::string quantityText(double q)
{
    return number::general(q);
}

std::string moneyText(double m)
{
    return number::fixed(m, 2);
}

} // namespace

std::optional<std::string> refusalOfSale(const SaleRecord& sale)
{
    // The first two characters of the number are its kind; for a shorter number substr returns
    // what there is.
    const std::string head = sale.number.substr(0, 2);
    if (sale.typeName == kRefundTypeName || head == kRefundKind)
        return "单据 " + sale.number + " 是销售退货单，退货单不能再退货。";
    // Only a document typed 销售单 with an SO number passes; either condition alone is refused.
    if (sale.typeName != "销售单" || head != "SO")
        return "单据 " + sale.number + " 不是销售单，不能退货。";
    if (!sale.collected)
        return "单据 " + sale.number + " 尚未收款，不能退货。";
    return std::nullopt;
}

std::vector<double> returnableQuantities(const SaleRecord& sale, const std::vector<EarlierReturn>& earlier)
{
    // Earlier quantities are summed per goods and warehouse. Example: two lines of goods 7 in
    // warehouse 1, selling 3 and 2, with 4 returned earlier: the first line gives up 3 and has 0
    // left, the remaining 1 comes off the second, which keeps 1.
    std::map<GoodsPlace, double> returned;
    for (const EarlierReturn& r : earlier)
        for (const ReturnedQuantity& q : r.lines)
            returned[{q.goodsId, q.warehouseId}] += q.quantity;
    std::vector<double> left;
    left.reserve(sale.lines.size());
    for (const SoldLine& l : sale.lines) {
        // Earlier returns of the same goods and warehouse are taken from the first lines first.
        double& back = returned[{l.goodsId, l.warehouseId}];
        // A negative sold quantity counts as 0, so no line ever has a negative quantity left.
        const double sold = std::max(l.quantity, 0.0);
        const double taken = std::min(sold, back);
        back -= taken;
        left.push_back(sold - taken);
    }
    return left;
}

double refundableAmount(const SaleRecord& sale, const std::vector<EarlierReturn>& earlier)
{
    double paid = 0;
    for (const EarlierReturn& r : earlier)
        paid += r.refunded;
    // Rounded to the cent; it can fall below 0, which the refusal message then shows as 0.
    return roundCents(sale.received - paid);
}

RefundCheck planRefund(const SaleRecord& sale, const std::vector<EarlierReturn>& earlier,
                       const std::vector<ReturnRequest>& requests)
{
    RefundCheck out;
    if (auto refusal = refusalOfSale(sale)) {
        out.refusal = *refusal;
        return out;
    }
    const std::vector<double> left = returnableQuantities(sale, earlier);

    // Serials are keyed by goods and number, so the same number under two goods is two different
    // serials.
    std::set<std::pair<std::int64_t, std::string>> soldSerials, returnedSerials, askedSerials;
    for (const SoldSerial& s : sale.serials)
        soldSerials.insert({s.goodsId, s.serial});
    for (const EarlierReturn& r : earlier)
        for (const SoldSerial& s : r.serials)
            returnedSerials.insert({s.goodsId, s.serial});

    RefundPlan plan;
    bool completes = true; // nothing of the sale is left after this refund
    // taking adds up the requests per line, so several requests for one line are checked together
    // against what is left.
    std::vector<double> taking(sale.lines.size(), 0.0);
    for (const ReturnRequest& rq : requests) {
        if (rq.line >= sale.lines.size()) {
            out.refusal = "退货的商品不在单据 " + sale.number + " 中。";
            return out;
        }
        const SoldLine& l = sale.lines[rq.line];
        if (rq.quantity < -kEpsilon || !std::isfinite(rq.quantity)) {
            out.refusal = "【" + l.goodsName + "】的退货数量不能小于0。";
            return out;
        }
        // Zero or near-zero quantities are skipped without a refusal; a request list of only these
        // ends in the "choose goods" refusal.
        if (rq.quantity <= kEpsilon)
            continue;
        taking[rq.line] += rq.quantity;
        if (taking[rq.line] > left[rq.line] + kEpsilon) {
            out.refusal = "【" + l.goodsName + "】最多还能退 " + quantityText(left[rq.line]) + l.unit + "，本次要退 " +
                          quantityText(taking[rq.line]) + l.unit + "。";
            return out;
        }
        if (l.serialManaged) {
            // A serial-managed line needs exactly one serial per unit returned: returning 2 units
            // needs 2 serials.
            if (std::fabs(rq.quantity - static_cast<double>(rq.serials.size())) > kEpsilon) {
                out.refusal = "【" + l.goodsName + "】退 " + quantityText(rq.quantity) + l.unit + "，请输入 " +
                              quantityText(rq.quantity) + " 个售出的序列号。";
                return out;
            }
            for (const std::string& s : rq.serials) {
                const std::pair<std::int64_t, std::string> key{l.goodsId, s};
                if (!soldSerials.count(key)) {
                    out.refusal = "序列号 " + s + " 不是单据 " + sale.number + " 售出的【" + l.goodsName + "】，不能退货。";
                    return out;
                }
                if (returnedSerials.count(key)) {
                    out.refusal = "序列号 " + s + " 已经退过货。";
                    return out;
                }
                if (!askedSerials.insert(key).second) {
                    out.refusal = "序列号 " + s + " 输入了两次。";
                    return out;
                }
                plan.serials.push_back({l.goodsId, s});
            }
        }
        RefundLine rl;
        rl.sold = l;
        rl.quantity = rq.quantity;
        // Each line amount is rounded to cents before it is summed: 3 × 1.333 gives 4.00.
        rl.amount = roundCents(rq.quantity * l.price);
        plan.goodsAmount += rl.amount;
        plan.lines.push_back(std::move(rl));
    }
    if (plan.lines.empty()) {
        out.refusal = "请选择要退货的商品和数量。";
        return out;
    }
    // The refund completes the sale only when every line's remaining quantity is used up, lines
    // that were not asked for included.
    for (std::size_t i = 0; i < sale.lines.size(); ++i)
        if (left[i] - taking[i] > kEpsilon)
            completes = false;

    plan.goodsAmount = roundCents(plan.goodsAmount);
    const double refundable = refundableAmount(sale, earlier);
    if (completes) {
        plan.refund = refundable;
    } else {
        // The sale's discount (or extra income) is shared out in proportion to the goods.
        const double share = sale.totalAmount > kEpsilon ? sale.received / sale.totalAmount : 1.0;
        plan.refund = roundCents(plan.goodsAmount * share);
    }
    plan.discount = roundCents(plan.goodsAmount - plan.refund);
    // Half a cent of tolerance absorbs rounding against the refundable amount; a refund below 0 is
    // refused as well.
    if (plan.refund > refundable + 0.005 || plan.refund < 0) {
        out.refusal = "退款金额 " + moneyText(plan.refund) + " 超过单据 " + sale.number + " 还能退的金额 " +
                      moneyText(std::max(refundable, 0.0)) + "，不能退货。";
        return out;
    }
    out.plan = std::move(plan);
    return out;
}

} // namespace vanta::documents
