-- Ledo.db: the local database of a program folder (SQLCipher, keyed with 本地数据库密码).
-- Declared types: INTEGER, REAL (numbers and money), TEXT, DATETIME (ISO text 'yyyy-mm-dd' or
-- 'yyyy-mm-dd hh:mm:ss'), BOOLEAN (yes/no as 0/1). Readers tell dates and yes/no apart by them.
-- The two line templates carry the only Latin table names, so they sort first in the table list;
-- no other table may have a Latin name.

-- Line templates: their rows are the blank line slots every document starts with.
CREATE TABLE YWD (
  ID INTEGER, CKID INTEGER, CKMC TEXT, SPID INTEGER, SPBH TEXT, SPMC TEXT, GG TEXT, XH TEXT,
  DW TEXT, SL REAL, DJ REAL, CB REAL, JE REAL, BX TEXT, BZ TEXT, ZT BOOLEAN);
CREATE TABLE CWD (
  ID INTEGER, ZHID INTEGER, ZHBH TEXT, ZHMC TEXT, JE REAL, BZ TEXT);

-- Copies of server tables, filled only by downloads (columns matched by name). Tables downloaded
-- with "*" hold every column of the server table, also those the client never reads.
CREATE TABLE 仓库 (
  ID INTEGER, 编号 TEXT, 名称 TEXT, 分店ID INTEGER, 排序号 INTEGER, 备注 TEXT);
CREATE TABLE 常用分类明细 (
  ID INTEGER, 类型 TEXT, 类型名称 TEXT);
CREATE TABLE 价格方案 (
  ID INTEGER, 方案名称 TEXT);
CREATE TABLE 客户分类 (
  ID INTEGER, 名称 TEXT, 类别 TEXT, 分店ID INTEGER);
CREATE TABLE 客户信息 (
  ID INTEGER, 客户分类ID INTEGER, 拼音首码 TEXT, 名称 TEXT, 负责人 TEXT, 邮编 TEXT, 电话 TEXT,
  QQ TEXT, 微信 TEXT, 助记码 TEXT, 传真 TEXT, 地址 TEXT, 邮箱 TEXT, 网址 TEXT, 分店ID INTEGER,
  经营范围 TEXT, 会员卡号 TEXT);
CREATE TABLE 库存锁定 (
  ID INTEGER, 仓库ID INTEGER, 商品ID INTEGER, 锁定数量 REAL, 解锁标记 INTEGER);
CREATE TABLE 门店信息 (
  ID INTEGER, 编号 TEXT, 名称 TEXT, 负责人 TEXT, 电话 TEXT, 传真 TEXT, 地址 TEXT, 备注 TEXT,
  总公司 BOOLEAN, 管理密码 TEXT, 授权号 TEXT, 是否停用 BOOLEAN, 管理性质 TEXT);
CREATE TABLE 商品分类 (
  ID INTEGER, 编号 TEXT, 名称 TEXT, ParentID INTEGER);
CREATE TABLE 商品信息 (
  ID INTEGER, 商品分类ID INTEGER, 拼音首码 TEXT, 名称 TEXT, 单位 TEXT, 助记码 TEXT, 条形码 TEXT,
  品牌 TEXT, 配置 TEXT, 零售价 REAL, 包换期 TEXT, 保修期 TEXT, 分店ID INTEGER, 系列 TEXT, 型号 TEXT,
  产地 TEXT, 序列号管理 BOOLEAN, 系统编号 TEXT, 价格方案ID INTEGER,
  生产日期 DATETIME, 保质期 TEXT, 成本价 REAL);
CREATE TABLE 现金银行 (
  ID INTEGER, 帐号 TEXT, 名称 TEXT);
CREATE TABLE 职员信息 (
  ID INTEGER, 编号 TEXT, 登陆名 TEXT, 密码 TEXT, 姓名 TEXT, 性别 TEXT, 职称 TEXT, 级别 TEXT,
  学历 TEXT, 部门ID INTEGER, 部门 TEXT, 电话 TEXT, 移动电话 TEXT, 证件号码 TEXT, 地址 TEXT,
  出生日期 DATETIME, 入职日期 DATETIME, 分店ID INTEGER, 类别 TEXT, 角色 TEXT, 仓库ID INTEGER,
  停用 BOOLEAN, USBKEY TEXT, 价格类型ID INTEGER, 维修价格类型ID INTEGER, 工作台 TEXT,
  按商品提成公式 TEXT, 维修提成公式 TEXT);
CREATE TABLE 权限 (
  ID INTEGER, 名称 TEXT, 打开 BOOLEAN, 角色ID INTEGER, 显示 BOOLEAN);
CREATE TABLE 系统信息 (
  ID INTEGER, 店间业务互查 BOOLEAN, 店间库存互查 BOOLEAN, 供应商店间共享 BOOLEAN);
CREATE TABLE 商品库存 (
  ID INTEGER, 商品ID INTEGER, 仓库ID INTEGER, 库存数量 REAL, 分店ID INTEGER, 摆放位置 TEXT);
CREATE TABLE 综合库存 (
  ID INTEGER, 分店ID INTEGER, 商品ID INTEGER, 库存数量 REAL, 库存成本 REAL, 库存金额 REAL,
  最后进价 REAL, 最后售价 REAL);
CREATE TABLE 业务序列号 (
  ID INTEGER, 序列号 TEXT, 商品ID INTEGER, 分店ID INTEGER);
CREATE TABLE 进销单据 (
  ID INTEGER, 单据编号 TEXT, 单据日期 DATETIME, 单据类型 TEXT, 摘要 TEXT, 业务员ID INTEGER,
  业务员姓名 TEXT, 客户ID INTEGER, 客户名称 TEXT, 合计数量 REAL, 合计金额 REAL, 制单人ID INTEGER,
  制单人姓名 TEXT, 现金银行ID INTEGER, 现金银行名称 TEXT, 实收金额 REAL, 原始单号 TEXT, 发票类型 TEXT,
  出库人ID INTEGER, 出库人姓名 TEXT, 结款日期 DATETIME, 优惠金额 REAL, 附加费用 REAL, 现金 REAL,
  入库人ID INTEGER, 过帐人ID INTEGER, 作废人ID INTEGER, 分店ID INTEGER, 联系人ID INTEGER,
  技术员ID INTEGER, 源仓库ID INTEGER, 源商品ID INTEGER, 应收 REAL, 应付 REAL);
CREATE TABLE 进销单据明细 (
  ID INTEGER, 单据编号 TEXT, 仓库ID INTEGER, 仓库名称 TEXT, 商品ID INTEGER, 商品名称 TEXT, 数量 REAL,
  单位 TEXT, 单价 REAL, 成本 REAL, 应收金额 REAL, 备注 TEXT, 保修说明 TEXT, 附送 BOOLEAN,
  分店ID INTEGER, 源仓库ID INTEGER);
CREATE TABLE 收付款单 (
  ID INTEGER, 单据编号 TEXT, 单据日期 DATETIME, 单据类型 TEXT, 摘要 TEXT, 收款人ID INTEGER,
  收款人姓名 TEXT, 客户ID INTEGER, 客户名称 TEXT, 收款金额 REAL, 制单人ID INTEGER, 制单人姓名 TEXT,
  作废人ID INTEGER, 分店ID INTEGER, 过帐人ID INTEGER, 业务分店ID INTEGER);
CREATE TABLE 收付款单明细 (
  ID INTEGER, 单据编号 TEXT, 现金银行ID INTEGER, 现金银行名称 TEXT, 金额 REAL, 备注 TEXT,
  分店ID INTEGER);

-- Documents entered on this computer. 服务器: Null = not yet on the server, 0 = uploaded.
-- 进销草稿.POS状态: Null an ordinary draft, 1 a POS sale held and not paid, 2 a POS sale collected.
CREATE TABLE 进销草稿 (
  单据编号 TEXT PRIMARY KEY, 单据日期 DATETIME, 单据类型 TEXT, 摘要 TEXT, 业务员ID INTEGER,
  业务员姓名 TEXT, 客户ID INTEGER, 客户名称 TEXT, 合计数量 REAL, 合计金额 REAL, 制单人ID INTEGER,
  制单人姓名 TEXT, 现金银行ID INTEGER, 现金银行名称 TEXT, 实收金额 REAL, 原始单号 TEXT, 发票类型 TEXT,
  出库人ID INTEGER, 出库人姓名 TEXT, 结款日期 DATETIME, 优惠金额 REAL, 附加费用 REAL, 现金 REAL,
  应收 REAL, 应付 REAL, 入库人ID INTEGER, 过帐人ID INTEGER, 作废人ID INTEGER, 分店ID INTEGER,
  联系人ID INTEGER, 技术员ID INTEGER, 源仓库ID INTEGER, 源商品ID INTEGER, 服务器 INTEGER,
  POS状态 INTEGER,
  交班ID INTEGER);
CREATE TABLE 进销草稿明细 (
  ID INTEGER PRIMARY KEY AUTOINCREMENT, 单据编号 TEXT, 仓库ID INTEGER, 仓库名称 TEXT,
  商品ID INTEGER, 商品名称 TEXT, 规格型号 TEXT, 数量 REAL, 单位 TEXT, 单价 REAL, 成本 REAL,
  应收金额 REAL, 备注 TEXT, 保修说明 TEXT, 附送 BOOLEAN, 分店ID INTEGER, 源仓库ID INTEGER);
CREATE TABLE 收付草稿 (
  单据编号 TEXT PRIMARY KEY, 单据日期 DATETIME, 单据类型 TEXT, 摘要 TEXT, 收款人ID INTEGER,
  收款人姓名 TEXT, 客户ID INTEGER, 客户名称 TEXT, 收款金额 REAL, 制单人ID INTEGER, 制单人姓名 TEXT,
  作废人ID INTEGER, 分店ID INTEGER, 过帐人ID INTEGER, 业务分店ID INTEGER, 服务器 INTEGER,
  交班ID INTEGER);
CREATE TABLE 收付草稿明细 (
  ID INTEGER PRIMARY KEY AUTOINCREMENT, 单据编号 TEXT, 现金银行ID INTEGER, 现金银行名称 TEXT,
  金额 REAL, 备注 TEXT, 分店ID INTEGER);
-- The highest counter of each local number prefix (kind-yymmdd-本地-) whose draft was uploaded
-- or deleted: local numbers are never made twice on a day.
CREATE TABLE 本地编号 (前缀 TEXT PRIMARY KEY, 计数 INTEGER);
CREATE TABLE 序列号草稿 (
  ID INTEGER PRIMARY KEY AUTOINCREMENT, 单据编号 TEXT, 序列号 TEXT, 分店ID INTEGER, 仓库ID INTEGER,
  仓库名称 TEXT, 商品ID INTEGER, 商品名称 TEXT, 成本 REAL, 目的仓库ID INTEGER, 单价 REAL);

-- Lookups and lists. Every server copy is read by ID (Max(ID) of each download pass, joins).
CREATE INDEX 仓库_ID ON 仓库 (ID);
CREATE INDEX 常用分类明细_ID ON 常用分类明细 (ID);
CREATE INDEX 价格方案_ID ON 价格方案 (ID);
CREATE INDEX 客户分类_ID ON 客户分类 (ID);
CREATE INDEX 客户信息_ID ON 客户信息 (ID);
CREATE INDEX 客户信息_会员卡号 ON 客户信息 (会员卡号);
CREATE INDEX 客户信息_QQ ON 客户信息 (QQ);
CREATE INDEX 库存锁定_ID ON 库存锁定 (ID);
CREATE INDEX 库存锁定_商品仓库 ON 库存锁定 (商品ID, 仓库ID);
CREATE INDEX 门店信息_ID ON 门店信息 (ID);
CREATE INDEX 商品分类_ID ON 商品分类 (ID);
CREATE INDEX 商品信息_ID ON 商品信息 (ID);
CREATE INDEX 商品信息_条形码 ON 商品信息 (条形码);
CREATE INDEX 现金银行_ID ON 现金银行 (ID);
CREATE INDEX 职员信息_ID ON 职员信息 (ID);
CREATE INDEX 职员信息_登陆名 ON 职员信息 (登陆名);
CREATE INDEX 权限_ID ON 权限 (ID);
CREATE INDEX 系统信息_ID ON 系统信息 (ID);
CREATE INDEX 商品库存_ID ON 商品库存 (ID);
CREATE INDEX 商品库存_商品仓库 ON 商品库存 (商品ID, 仓库ID, 分店ID, 库存数量);
CREATE INDEX 综合库存_ID ON 综合库存 (ID);
CREATE INDEX 综合库存_商品分店 ON 综合库存 (商品ID, 分店ID, 最后进价, 最后售价);
CREATE INDEX 业务序列号_ID ON 业务序列号 (ID);
CREATE INDEX 业务序列号_序列号 ON 业务序列号 (序列号);
CREATE INDEX 进销单据_ID ON 进销单据 (ID);
CREATE INDEX 进销单据_单据编号 ON 进销单据 (单据编号);
-- Closed shifts of this till (交班结算). 交班ID of a draft names the shift that counted it; an
-- upload's renumbering keeps it. Amounts in yuan, whole cents. Kept by the clearing of the
-- server copies and of the drafts.
CREATE TABLE 交班记录 (
  ID INTEGER PRIMARY KEY AUTOINCREMENT, 收银台 TEXT, 职员ID INTEGER, 职员姓名 TEXT, 分店ID INTEGER,
  开始时间 DATETIME, 结束时间 DATETIME, 数据来源 TEXT, 销售笔数 INTEGER, 退货笔数 INTEGER,
  收款笔数 INTEGER, 付款笔数 INTEGER, 销售总额 REAL, 优惠金额 REAL, 附加收入 REAL, 退货金额 REAL,
  收款金额 REAL, 付款金额 REAL, 收入现金 REAL, 支出现金 REAL, 增往来 REAL, 减定金 REAL,
  期初备用金 REAL, 应有现金 REAL, 实点现金 REAL, 差额 REAL, 点钞明细 TEXT, 留存备用金 REAL);

CREATE INDEX 进销单据明细_ID ON 进销单据明细 (ID);
CREATE INDEX 进销单据明细_单据编号 ON 进销单据明细 (单据编号);
CREATE INDEX 收付款单_ID ON 收付款单 (ID);
CREATE INDEX 收付款单_单据编号 ON 收付款单 (单据编号);
CREATE INDEX 收付款单明细_ID ON 收付款单明细 (ID);
CREATE INDEX 收付款单明细_单据编号 ON 收付款单明细 (单据编号);
CREATE INDEX 进销草稿_单据类型 ON 进销草稿 (单据类型, 单据编号);
CREATE INDEX 进销草稿明细_单据编号 ON 进销草稿明细 (单据编号);
CREATE INDEX 收付草稿_单据类型 ON 收付草稿 (单据类型, 单据编号);
CREATE INDEX 收付草稿明细_单据编号 ON 收付草稿明细 (单据编号);
CREATE INDEX 序列号草稿_单据编号 ON 序列号草稿 (单据编号);

-- The pseudo-warehouse "all warehouses"; the clearing of the server copies adds it again.
INSERT INTO 仓库 VALUES (0, '0', '所有仓库', 0, 0, '');

-- Blank line slots: 40 for goods documents, 10 for money documents, every column Null.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)
INSERT INTO YWD (ID) SELECT NULL FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)
INSERT INTO CWD (ID) SELECT NULL FROM n;
