/*
 * Defines the column lists as comma-separated select items of the form parseSelectList reads. Most
 * items are plain column names. Items such as "Null As 管理密码" or a quoted literal with As give the
 * local column a constant instead of a downloaded value.
 */
#include "sync/servercopies.h"

namespace vanta::servercopies {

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
// A condition fragment beginning with " and", not a column list; it keeps only the 权限 rows with
// these nine names.
const char* const PermissionCondition =
    " and 名称 In ('业务查询','进货单','销售单','收款单','付款单','库存查询','查看成本','供应商','商品信息')";
const char* const Switches = "店间业务互查,店间库存互查,供应商店间共享";
const char* const GoodsStock = "ID,商品ID,仓库ID,库存数量,分店ID,摆放位置";
const char* const StoreStock = "ID,分店ID,商品ID,库存数量,库存成本,库存金额,最后进价,最后售价";
const char* const Serials = "ID,序列号,商品ID,分店ID";
} // namespace columns

} // namespace vanta::servercopies
