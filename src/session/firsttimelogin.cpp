/*
 * Fills a fresh local database on a first login, inside one transaction on link.local(). It
 * empties the server copies, reads the user's role from the gateway, then downloads each table in
 * a fixed order while the gauge steps from 1 to 20. Switches and permissions come first because
 * the branch filters and the supplier hiding filter built from them narrow the later document,
 * customer and stock downloads. Staff rows must be imported before the password check value is
 * written. That row is then read back for the user id before the commit.
 */
#include "session/firsttimelogin.h"

namespace vanta::login {

FirstTimeResult runFirstTimeDownload(FirstTimeLink& link, const std::string& loginName, const std::string& password)
{
    FirstTimeResult r;
    db::Connection& conn = link.local();
    // The commit comes only after the last step, so a throw from any download or local call leaves
    // this scope without reaching it.
    db::Transaction tx(conn);
    link.clearServerCopies();
    r.role = parseRoleReply(link.tableQuery(roleQuery(loginName)));

    link.setGauge(1);
    link.downloadBatch("系统信息", columns::Switches, "");
    // Only the exact text "True" counts as head office; any other value builds store filters. That
    // includes an empty value when the reply row had fewer columns. With headOffice false and
    // firstTimeForm true, an unshared supplier switch gives the form " and (类别<>'供应商' or
    // 分店ID=<id>)".
    if (r.role.headOfficeText != "True")
        r.filters = branchFilters(readSharingSwitches(conn), r.role.storeId, false, true);

    link.setGauge(2);
    link.downloadBatch("权限", columns::Permissions, columns::PermissionCondition);
    // Reads the permission rows just imported on the same connection, so it must follow the 权限
    // batch. The resulting fragment narrows only the customer download.
    r.hideSuppliers = hidesSuppliers(conn, r.role.role);
    const std::string hiding = r.hideSuppliers ? SupplierHidingFilter : "";

    link.setGauge(3);
    link.keepAlive();
    link.setText("正在下载单据表...");
    link.downloadStatement("进销单据", "Select Top 80 * From 进销单据 Where DateDiff(d,单据日期,GetDate())<31" +
                                           r.filters.business + " Order By ID");
    link.setGauge(4);
    link.downloadStatement("进销单据明细",
                           "Select Top 100 D.* From 进销单据明细 D,进销单据 M Where "
                           "DateDiff(d,M.单据日期,GetDate())<31 and M.单据编号=D.单据编号 Order By D.ID");
    link.setGauge(5);
    link.downloadStatement("收付款单", "Select Top 100 * From 收付款单 Where DateDiff(d,单据日期,GetDate())<31" +
                                           r.filters.business + " Order By ID");
    link.setGauge(6);
    link.downloadStatement("收付款单明细",
                           "Select Top 100 D.* From 收付款单明细 D,收付款单 M Where "
                           "DateDiff(d,M.单据日期,GetDate())<31 and M.单据编号=D.单据编号 Order By D.ID");
    link.processEvents();

    link.setGauge(7);
    link.keepAlive();
    link.downloadBatch("职员信息", columns::Staff, "");
    // Needs the 职员信息 rows downloaded just above, since the update targets the row named by the
    // login name.
    storeOnlineLogin(conn, loginName, password, r.role.role);

    link.setGauge(8);
    link.downloadBatch("仓库", "*", "");
    link.setGauge(9);
    link.downloadBatch("常用分类明细", "*", "");
    link.setGauge(10);
    link.downloadBatch("价格方案", "*", "");
    link.setGauge(11);
    link.downloadBatch("客户分类", "*", r.filters.supplier);

    link.setGauge(12);
    link.keepAlive();
    link.setText("正在下载客户表...");
    link.downloadBatch("客户信息", columns::Customers, " and 停用=0" + r.filters.supplier + hiding);
    link.processEvents();

    link.setGauge(13);
    link.downloadBatch("门店信息", columns::Stores, "");
    link.setGauge(14);
    link.downloadBatch("商品分类", "*", "");

    link.setGauge(15);
    link.keepAlive();
    link.setText("正在下载商品表...");
    link.downloadBatch("商品信息", columns::Goods, "");
    link.processEvents();

    link.setGauge(16);
    link.keepAlive();
    link.setText("正在下载库存表...");
    link.downloadBatch("库存锁定", "*", "");
    link.setGauge(17);
    link.downloadBatch("商品库存", columns::GoodsStock, " and 库存数量<>0" + r.filters.stock);
    link.downloadBatch("综合库存", columns::StoreStock, " and 库存数量<>0" + r.filters.stock);
    link.setGauge(18);
    link.downloadBatch("业务序列号", columns::Serials, " and 进出标记=0");
    link.setGauge(19);
    link.downloadBatch("现金银行", "*", "");
    link.setGauge(20);

    // When no local row accepts the password, userId stays 0 and userName empty, and the download
    // is still committed.
    if (auto user = findLoggedInUser(conn, loginName, password)) {
        r.userId = user->first;
        r.userName = user->second;
    }
    tx.commit();
    return r;
}

} // namespace vanta::login
