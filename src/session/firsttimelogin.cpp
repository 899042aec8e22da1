#include "session/firsttimelogin.h"

namespace vanta::login {

namespace columns {
const char* const Customers = "ID,客户分类ID,拼音首码,名称,负责人,邮编,电话,QQ,微信,助记码,传真,地址,邮箱,网址,"
                              "分店ID,经营范围,会员卡号";
const char* const Stores = "ID,编号,名称,负责人,电话,传真,地址,备注,总公司,Null As 管理密码,Null As 授权号,"
                           "是否停用,管理性质";
const char* const Goods = "ID,商品分类ID,拼音首码,名称,单位,助记码,条形码,品牌,配置,零售价,包换期,保修期,"
                          "分店ID,系列,型号,产地,序列号管理,系统编号,价格方案ID";
const char* const Staff = "ID,编号,登陆名,'pumvaz' As 密码,姓名,性别,职称,级别,学历,部门ID,部门,电话,移动电话,"
                          "证件号码,地址,出生日期,入职日期,分店ID,类别,角色,仓库ID,停用,USBKEY,价格类型ID,"
                          "维修价格类型ID,工作台,按商品提成公式,维修提成公式";
const char* const Permissions = "ID,名称,打开,角色ID,显示";
const char* const PermissionCondition =
    " and 名称 In ('业务查询','进货单','销售单','收款单','付款单','库存查询','查看成本','供应商','商品信息')";
const char* const Switches = "店间业务互查,店间库存互查,供应商店间共享";
const char* const GoodsStock = "ID,商品ID,仓库ID,库存数量,分店ID,摆放位置";
const char* const StoreStock = "ID,分店ID,商品ID,库存数量,库存成本,库存金额,最后进价,最后售价";
const char* const Serials = "ID,序列号,商品ID,分店ID";
} // namespace columns

FirstTimeResult runFirstTimeDownload(FirstTimeLink& link, const std::string& loginName,
                                     const std::string& password)
{
    FirstTimeResult r;
    db::Connection& conn = link.local();
    db::Transaction tx(conn);
    link.clearServerCopies();
    r.role = parseRoleReply(link.tableQuery(roleQuery(loginName)));

    link.setGauge(1);
    link.downloadBatch("系统信息", columns::Switches, "");
    if (r.role.headOfficeText != "True")
        r.filters = branchFilters(readSharingSwitches(conn), r.role.storeId, false, true);

    link.setGauge(2);
    link.downloadBatch("权限", columns::Permissions, columns::PermissionCondition);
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

    if (auto user = findLoggedInUser(conn, loginName, password)) {
        r.userId = user->first;
        r.userName = user->second;
    }
    tx.commit();
    return r;
}

} // namespace vanta::login
