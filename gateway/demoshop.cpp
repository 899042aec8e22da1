/*
 * Fills an empty database with a demo shop: stores, warehouses, roles and permissions, staff,
 * accounts, goods, customers and suppliers, stock with serial numbers, and documents with their
 * numbering counters. The amount grows with scale, and a fixed-seed generator makes quantities,
 * shelf places and amounts repeat from run to run, while dates follow the current clock. Rows
 * refer to each other by IDs fixed in this code or by the order of insertion, so the order of the
 * inserts and the name tables must stay in step. It returns the counts of what it wrote.
 */
#include "demoshop.h"

#include "gatewayservice.h"
#include "storage.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace vanta::gateway {
namespace {

// A valid EAN-13 code from the twelve leading digits.
std::string ean13(long long twelveDigits)
{
    // Fourteen bytes hold twelve digits, the check digit and the terminator. From the left, the
    // weights alternate 1 and 3. For 690123000000 the sum is 6+27+0+3+2+9 = 47, so the check digit
    // is (10-7)%10 = 3, giving 6901230000003.
    char digits[14];
    std::snprintf(digits, sizeof digits, "%012lld", twelveDigits);
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
    digits[12] = static_cast<char>('0' + (10 - sum % 10) % 10);
    digits[13] = 0;
    return digits;
}

std::string daysAgo(int days, int hour, int minute)
{
    // The result keeps the calendar day of that moment but takes the given hour and minute, with
    // the seconds always 00, as "YYYY-MM-DD hh:mm:00". Callers cut the first ten characters when
    // they need only the date.
    std::time_t t = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:00", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, hour, minute);
    return buf;
}

// One line of the base goods list, which is repeated into variants when the scale is above 1.
struct Goods {
    const char* name;
    const char* initials;
    const char* unit;
    const char* brand;
    const char* series;
    const char* model;
    const char* origin;
    // The ID of a 商品分类 row, as numbered by the category loop: 2 手机, 3 电脑及配件, 4 食品饮料, 5 日用百货, 6
    // 文具办公.
    int category;
    double retail;
    double cost;
    // Serial goods get a configuration, a seven-day exchange period and one serial row per unit in
    // stock.
    bool serial;
    bool dated;       // has a production date and a shelf life
    const char* warranty;
};

const Goods kGoods[] = {
    {"华为 Mate 60 Pro 手机", "HWMATE60", "部", "华为", "Mate", "60 Pro", "广东东莞", 2, 6999, 5800, true, false, "一年"},
    {"小米 Redmi Note 13 手机", "XMRN13", "部", "小米", "Redmi", "Note 13", "北京", 2, 1299, 1050, true, false, "一年"},
    {"联想 小新 Pro 14 笔记本电脑", "LXXXPRO14", "台", "联想", "小新", "Pro 14", "安徽合肥", 3, 5499, 4600, true, false, "两年"},
    {"罗技 M330 静音鼠标", "LJM330", "个", "罗技", "M", "330", "江苏苏州", 3, 129, 85, false, false, "一年"},
    {"金士顿 32G U盘", "JSDUP32", "个", "金士顿", "DT", "32G", "上海", 3, 39, 22, false, false, "半年"},
    {"公牛 六位插座 1.8米", "GNCZ6W", "个", "公牛", "GN", "B5", "浙江宁波", 5, 69, 41, false, false, "三个月"},
    {"美的 电水壶 1.7升", "MDDSH", "台", "美的", "MK", "HJ1705", "广东佛山", 5, 99, 62, true, false, "一年"},
    {"农夫山泉 饮用天然水 550ml", "NFSQ550", "瓶", "农夫山泉", "", "", "浙江杭州", 4, 2, 0.9, false, true, ""},
    {"康师傅 红烧牛肉面", "KSFHSNRM", "桶", "康师傅", "", "", "天津", 4, 4.5, 2.8, false, true, ""},
    {"伊利 纯牛奶 250ml", "YLCNN", "盒", "伊利", "", "", "内蒙古呼和浩特", 4, 3.5, 2.3, false, true, ""},
    {"蒙牛 原味酸奶 200g", "MNYWSN", "杯", "蒙牛", "", "", "内蒙古", 4, 5, 3.2, false, true, ""},
    {"可口可乐 330ml", "KKKL330", "罐", "可口可乐", "", "", "上海", 4, 3, 1.8, false, true, ""},
    {"旺旺 雪饼 84g", "WWXB", "包", "旺旺", "", "", "湖南长沙", 4, 6.8, 4.1, false, true, ""},
    {"奥利奥 原味夹心饼干", "ALAJXBG", "盒", "奥利奥", "", "", "江苏苏州", 4, 9.9, 6.2, false, true, ""},
    {"维达 抽纸 三层100抽", "WDCZ", "包", "维达", "", "", "广东江门", 5, 3.9, 2.4, false, false, ""},
    {"蓝月亮 洗衣液 2kg", "LYLXYY", "瓶", "蓝月亮", "", "", "广东广州", 5, 39.9, 26, false, true, ""},
    {"舒肤佳 香皂 108g", "SFJXZ", "块", "舒肤佳", "", "", "广东广州", 5, 6.5, 4, false, true, ""},
    {"得力 中性笔 0.5mm", "DLZXB", "支", "得力", "S", "01", "浙江宁海", 6, 2, 0.8, false, false, ""},
    {"晨光 A5 笔记本", "CGBJB", "本", "晨光", "A5", "", "上海", 6, 8, 4.5, false, false, ""},
    {"飞利浦 LED 护眼台灯", "FLPTD", "台", "飞利浦", "LED", "66153", "上海", 5, 199, 128, false, false, "一年"},
};

// Each entry is code, name and ParentID as text. Rows get IDs 1 to 6 in this order, so the two
// entries with parent "1" sit under 数码产品.
const char* kCategories[][3] = {{"01", "数码产品", "0"}, {"0101", "手机", "1"},     {"0102", "电脑及配件", "1"},
                                {"02", "食品饮料", "0"}, {"03", "日用百货", "0"}, {"04", "文具办公", "0"}};

struct Person {
    const char* login;
    const char* password;
    const char* name;
    // The 分店ID, and it also picks the staff member's warehouse: store 1 gets 1, store 2 gets 3,
    // store 3 gets 5.
    int store;
    // Written as-is into the 角色 column, with the ID of a 角色 row between bars.
    const char* role;
    bool disabled;
};

// The staff numbers 001 to 006 follow this order, and staffName in the document section is indexed
// the same way, one higher.
const Person kStaff[] = {
    {"boss", "boss123", "王建国", 1, "|1|", false},  {"demo", "demo123", "李晓梅", 2, "|2|", false},
    {"clerk", "clerk123", "张小燕", 2, "|3|", false}, {"gone", "gone123", "赵离职", 2, "|3|", true},
    {"west", "west123", "陈志强", 3, "|2|", false},   {"keeper", "keeper123", "刘仓管", 2, "|3|", false},
};

// Every role gets one row per name here, then 系统设置 and 职员信息 rows of its own.
const char* kPermissions[] = {"业务查询", "进货单", "进货退货单", "销售单", "销售退货单", "收款单", "付款单", "库存查询", "查看成本", "供应商", "商品信息"};

const char* kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭"};
const char* kCompanyWords[] = {"鑫盛", "华联", "永辉", "金源", "恒达", "东方", "宏发", "佳美", "新世纪", "福满多"};
const char* kCompanyKinds[] = {"商贸有限公司", "便利店", "超市", "电子商行", "批发部", "贸易公司"};
const char* kStreets[] = {"解放路", "人民路", "建设路", "中山路", "和平街", "长江路", "黄河路", "新华街"};

} // namespace

DemoCounts seedDemoShop(Database& db, int scale)
{
    // Scales below 1 are treated as 1.
    if (scale < 1)
        scale = 1;
    std::mt19937 rng(20261215);
    // Gives 0 to n-1 by modulo; n must be positive.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    DemoCounts counts;

    db.exec("INSERT INTO 门店信息 (ID,编号,名称,负责人,电话,传真,地址,备注,总公司,管理密码,授权号,是否停用,管理性质) VALUES "
            "(1,'001','总店','王建国','0571-88001234','0571-88001235','杭州市西湖区文三路 100 号','总公司',1,NULL,'VL-2026-001',0,'直营'),"
            "(2,'002','城东分店','李晓梅','0571-86002345','','杭州市上城区解放路 58 号','',0,NULL,'VL-2026-002',0,'直营'),"
            "(3,'003','城西分店','陈志强','0571-87003456','','杭州市余杭区五常大道 18 号','',0,NULL,'VL-2026-003',0,'加盟')");
    // Warehouses 1 and 2 belong to store 1, 3 and 4 to store 2, and 5 to store 3; warehouseStore
    // below repeats this mapping.
    db.exec("INSERT INTO 仓库 (ID,编号,名称,分店ID,排序号,备注) VALUES "
            "(1,'01','总店主仓库',1,1,''),(2,'02','总店门市',1,2,''),"
            "(3,'03','城东仓库',2,1,''),(4,'04','城东门市',2,2,''),(5,'05','城西仓库',3,1,'')");
    // Branch stores may not see each other's documents, stock or suppliers.
    db.exec("INSERT INTO 系统信息 (店间业务互查,店间库存互查,供应商店间共享) VALUES (0,0,0)");
    db.exec("INSERT INTO 角色 (ID,名称) VALUES (1,'管理员'),(2,'店长'),(3,'收银员')");
    {
        auto st = db.prepare("INSERT INTO 权限 (名称,打开,角色ID,显示) VALUES (?1,?2,?3,?4)");
        for (int role = 1; role <= 3; ++role) {
            for (const char* p : kPermissions) {
                std::string name = p;
                // Roles 1 and 2 get every listed permission, while role 3 gets only the six named
                // ones; 显示 follows the grant.
                bool granted = role < 3 || name == "业务查询" || name == "销售单" || name == "销售退货单" || name == "收款单" ||
                               name == "库存查询" || name == "商品信息";
                st->bind(1, name).bind(2, static_cast<long long>(granted)).bind(3, static_cast<long long>(role));
                st->bind(4, static_cast<long long>(granted)).run();
            }
            st->bind(1, std::string("系统设置")).bind(2, static_cast<long long>(role == 1)).bind(3, static_cast<long long>(role));
            st->bind(4, static_cast<long long>(role == 1)).run();
            // The right to keep staff (权限 and 角色 too, where stores are kept apart): 管理员 only.
            st->bind(1, std::string("职员信息")).bind(2, static_cast<long long>(role == 1)).bind(3, static_cast<long long>(role));
            st->bind(4, static_cast<long long>(role == 1)).run();
        }
    }
    {
        auto st = db.prepare("INSERT INTO 职员信息 (编号,登陆名,密码,姓名,性别,职称,级别,学历,部门ID,部门,电话,移动电话,证件号码,地址,"
                   "出生日期,入职日期,分店ID,类别,角色,仓库ID,停用,USBKEY,价格类型ID,维修价格类型ID,工作台,按商品提成公式,维修提成公式) "
                   "VALUES (?1,?2,?3,?4,?5,'店员','1','大专',1,'销售部','','13800000000','','杭州市','1990-05-01','2020-03-01',"
                   "?6,'职员',?7,?8,?9,'',0,0,'','','')");
        int n = 0;
        for (const Person& p : kStaff) {
            ++n;
            char code[8];
            std::snprintf(code, sizeof code, "%03d", n);
            std::string name = p.name;
            // Only the hash of the password is stored.
            st->bind(1, std::string(code)).bind(2, std::string(p.login)).bind(3, hashPassword(p.password));
            st->bind(4, name).bind(5, std::string(n % 2 ? "男" : "女")).bind(6, static_cast<long long>(p.store));
            st->bind(7, std::string(p.role)).bind(8, static_cast<long long>(p.store == 1 ? 1 : p.store == 2 ? 3 : 5));
            st->bind(9, static_cast<long long>(p.disabled)).run();
        }
    }
    // accounts[] below names these rows by position 1 to 5.
    db.exec("INSERT INTO 现金银行 (帐号,名称) VALUES ('0001','现金'),('6222021202001234567','工商银行'),"
            "('6217001210009876543','建设银行'),('wx-vanta-01','微信收款'),('alipay-vanta-01','支付宝')");
    db.exec("INSERT INTO 常用分类明细 (类型,类型名称) VALUES ('保修期','三个月'),('保修期','半年'),('保修期','一年'),"
            "('保修期','两年'),('保修期','三年'),('发票类型','普通发票'),('发票类型','增值税专用发票'),('计量单位','个'),('计量单位','台')");
    // Plan 3 (会员价) is the plan given to members and the one the member prices are written for.
    db.exec("INSERT INTO 价格方案 (ID,方案名称) VALUES (1,'零售价'),(2,'批发价'),(3,'会员价')");
    // Classes 1 to 3 are customer classes with 分店ID 0. Classes 4 to 6 are supplier classes tied to
    // stores 2, 3 and 1.
    db.exec("INSERT INTO 客户分类 (ID,名称,类别,分店ID) VALUES (1,'零售客户','客户',0),(2,'批发客户','客户',0),"
            "(3,'会员客户','客户',0),(4,'城东供应商','供应商',2),(5,'城西供应商','供应商',3),(6,'总部供应商','供应商',1)");
    {
        auto st = db.prepare("INSERT INTO 商品分类 (ID,编号,名称,ParentID) VALUES (?1,?2,?3,?4)");
        long long id = 0;
        for (auto& c : kCategories)
            st->bind(1, ++id).bind(2, std::string(c[0])).bind(3, std::string(c[1])).bind(4, std::stoll(c[2])).run();
    }

    // Goods: the base list, then generated variants of it up to the scale.
    struct GoodsRow {
        long long id;
        std::string name, unit;
        double retail, cost;
        bool serial;
    };
    std::vector<GoodsRow> goods;
    {
        // IDs given here (the table is empty), so the rows need no answer from the database.
        auto st = db.prepare("INSERT INTO 商品信息 (ID,商品分类ID,拼音首码,名称,单位,助记码,条形码,品牌,配置,零售价,包换期,保修期,分店ID,"
                   "系列,型号,产地,序列号管理,系统编号,价格方案ID,生产日期,保质期,成本价) "
                   "VALUES (?20,?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,0,?12,?13,?14,?15,?16,1,?17,?18,?19)");
        const int base = static_cast<int>(std::size(kGoods));
        // Scale 1 writes the 20 base goods once; otherwise 1000 per scale unit, for example 2000
        // at scale 2.
        const long long total = scale == 1 ? base : 1000LL * scale;
        for (long long i = 0; i < total; ++i) {
            const Goods& g = kGoods[i % base];
            long long variant = i / base;
            std::string name = g.name;
            std::string initials = g.initials;
            double retail = g.retail, cost = g.cost;
            // For example, i = 25 is kGoods[5] as variant 1: the name gets " 款1", the initials
            // become GNCZ6W1, and the factor is 1.05. Retail 69 becomes 72.5 and cost 41 becomes
            // 43.1.
            if (variant > 0) {
                name += " 款" + std::to_string(variant);
                initials += std::to_string(variant);
                double f = 1.0 + static_cast<double>(variant % 7) * 0.05;
                // Rounds to one decimal, half up, since prices are positive.
                retail = static_cast<double>(static_cast<long long>(retail * f * 10 + 0.5)) / 10;
                cost = static_cast<double>(static_cast<long long>(cost * f * 10 + 0.5)) / 10;
            }
            char sysCode[32];
            std::snprintf(sysCode, sizeof sysCode, "SP%06lld", i + 1);
            st->bind(1, static_cast<long long>(g.category)).bind(2, initials).bind(3, name).bind(4, std::string(g.unit));
            // The memo code is the first four characters of the ASCII initials. The barcodes run
            // on from 690123000000, one per goods row.
            st->bind(5, initials.substr(0, 4)).bind(6, ean13(690123000000LL + i)).bind(7, std::string(g.brand));
            st->bind(8, std::string(g.serial ? "标准配置" : "")).bind(9, retail).bind(10, std::string(g.serial ? "7天" : ""));
            st->bind(11, std::string(g.warranty)).bind(12, std::string(g.series)).bind(13, std::string(g.model));
            st->bind(14, std::string(g.origin)).bind(15, static_cast<long long>(g.serial)).bind(16, std::string(sysCode));
            if (g.dated) {
                // The production date falls 10 to 69 days back, cut to the date part.
                st->bind(17, daysAgo(static_cast<int>(10 + i % 60), 0, 0).substr(0, 10)).bind(18, std::string("12个月"));
            } else {
                st->bindNull(17).bindNull(18);
            }
            // ID i+1 goes into ?20, the first column, and is the same ID kept in goods for stock
            // and documents.
            st->bind(19, cost).bind(20, i + 1).run();
            goods.push_back({i + 1, name, g.unit, retail, cost, g.serial});
        }
        counts.goods = total;
    }
    {
        // Member prices for the first goods.
        auto st = db.prepare("INSERT INTO 价格方案明细 (价格方案ID,商品ID,价格) VALUES (3,?1,?2)");
        // Members pay 95% of retail, rounded to cents: 6999 gives 6649.05.
        for (std::size_t i = 0; i < goods.size() && i < 200; ++i)
            st->bind(1, goods[i].id).bind(2, static_cast<double>(static_cast<long long>(goods[i].retail * 95 + 0.5)) / 100).run();
    }

    // Customers and suppliers.
    {
        auto st = db.prepare("INSERT INTO 客户信息 (客户分类ID,拼音首码,名称,负责人,邮编,电话,QQ,微信,助记码,传真,地址,邮箱,网址,分店ID,经营范围,"
                   "会员卡号,类别,停用,价格方案ID) VALUES (?1,?2,?3,?4,'310000',?5,?6,?7,?8,'',?9,?10,'',?11,?12,?13,?14,?15,?16)");
        // seq alone derives phone, QQ, WeChat, card, mail and address, so the same seq always
        // gives the same contact data.
        auto add = [&](long long cat, const std::string& initials, const std::string& name, const std::string& contact,
                       long long seq, long long store, const std::string& scope, bool member, bool supplier, bool disabled) {
            char phone[32], qq[32], card[32], mail[64];
            // The remainder keeps nine digits after "13". For example, seq 2 gives 571015838, so
            // the phone is 13571015838.
            std::snprintf(phone, sizeof phone, "13%09lld", 571000000 + seq * 7919 % 428000000);
            std::snprintf(qq, sizeof qq, "%lld", 10000 + seq * 104729 % 899990000);
            std::snprintf(card, sizeof card, "VIP%06lld", seq);
            std::snprintf(mail, sizeof mail, "kh%lld@example.com", seq);
            st->bind(1, cat).bind(2, initials).bind(3, name).bind(4, contact).bind(5, std::string(phone));
            st->bind(6, std::string(qq)).bind(7, "wx" + std::string(qq)).bind(8, initials.substr(0, 4));
            st->bind(9, "杭州市" + std::string(kStreets[seq % 8]) + std::to_string(seq % 300 + 1) + "号");
            st->bind(10, std::string(mail)).bind(11, store).bind(12, scope);
            // Only members get a card number and price plan 3; the other rows get NULL in both.
            if (member)
                st->bind(13, std::string(card));
            else
                st->bindNull(13);
            st->bind(14, std::string(supplier ? "供应商" : "客户")).bind(15, static_cast<long long>(disabled));
            if (member)
                st->bind(16, 3LL);
            else
                st->bindNull(16);
            st->run();
        };
        // These twelve rows are added first and in this order: customerName and supplierName below
        // name them as IDs 1 to 8 and 9 to 12.
        add(1, "LSKH", "零售客户", "", 1, 0, "零售", false, false, false);
        add(3, "ZXH", "张晓华", "张晓华", 2, 2, "个人", true, false, false);
        add(3, "LMM", "李美美", "李美美", 3, 2, "个人", true, false, false);
        add(2, "HLCS", "华联超市", "周经理", 4, 2, "日用百货", false, false, false);
        add(2, "XSJBLD", "新世纪便利店", "吴老板", 5, 3, "食品饮料", false, false, false);
        add(2, "YHCS", "永辉超市", "郭主管", 6, 1, "综合零售", false, false, false);
        add(3, "WDW", "王大伟", "王大伟", 7, 3, "个人", true, false, false);
        add(1, "TYKH", "停用客户", "", 8, 2, "", false, false, true);
        add(4, "HZSMDZ", "杭州数码电子批发部", "孙经理", 9, 2, "数码产品", false, true, false);
        add(5, "ZJSPMY", "浙江食品贸易公司", "马经理", 10, 3, "食品饮料", false, true, false);
        add(6, "HXBH", "华兴百货批发", "胡经理", 11, 1, "日用百货", false, true, false);
        add(4, "DFWJ", "东方文具商行", "徐老板", 12, 2, "文具办公", false, true, false);
        // The total includes the twelve fixed rows: 12 at scale 1, otherwise 500 per scale unit.
        long long total = scale == 1 ? 12 : 500LL * scale;
        for (long long seq = 13; seq <= total; ++seq) {
            // Every tenth seq is a supplier in class 4 to 6; the others are customers in class 1
            // to 3. A customer whose seq divides by 3 is a member, and a seq dividing by 97 is
            // disabled. For example, seq 15 is a member in class 1, stored with store 1.
            bool supplier = seq % 10 == 0;
            std::string name = std::string(kCompanyWords[seq % 10]) + kCompanyKinds[seq % 6] + std::to_string(seq);
            std::string contact = std::string(kSurnames[seq % 16]) + (seq % 2 ? "先生" : "女士");
            add(supplier ? 4 + seq % 3 : 1 + seq % 3, "KH" + std::to_string(seq), name, contact, seq, 1 + seq % 3,
                supplier ? "批发" : "零售", !supplier && seq % 3 == 0, supplier, seq % 97 == 0);
        }
        counts.customers = total;
    }

    // Stock: each goods lies in three warehouses (those of its stores), plus the store totals.
    std::vector<std::vector<long long>> serialStock; // not used beyond seeding
    {
        auto stock = db.prepare("INSERT INTO 商品库存 (商品ID,仓库ID,库存数量,分店ID,摆放位置) VALUES (?1,?2,?3,?4,?5)");
        auto total = db.prepare("INSERT INTO 综合库存 (分店ID,商品ID,库存数量,库存成本,库存金额,最后进价,最后售价) VALUES (?1,?2,?3,?4,?5,?6,?7)");
        auto serial = db.prepare("INSERT INTO 业务序列号 (序列号,商品ID,分店ID,仓库ID,进出标记) VALUES (?1,?2,?3,?4,?5)");
        // Indexed by warehouse ID; index 0 is unused.
        const long long warehouseStore[] = {0, 1, 1, 2, 2, 3};
        for (std::size_t i = 0; i < goods.size(); ++i) {
            const GoodsRow& g = goods[i];
            // Three warehouses out of five, rotating, so every store holds most goods.
            long long whs[3] = {static_cast<long long>(1 + i % 5), static_cast<long long>(1 + (i + 2) % 5),
                                static_cast<long long>(1 + (i + 3) % 5)};
            // Indexed by store 1 to 3. The offsets 0, 2 and 3 mod 5 never repeat a warehouse: i =
            // 0 uses warehouses 1, 3 and 4, that is stores 1, 2 and 2.
            double perStore[4] = {0, 0, 0, 0};
            for (long long wh : whs) {
                // Serial goods hold 2 to 5 units per warehouse, other goods 5 to 124.
                double qty = g.serial ? 2 + pick(4) : 5 + pick(120);
                long long store = warehouseStore[wh];
                stock->bind(1, g.id).bind(2, wh).bind(3, qty).bind(4, store);
                // The shelf place is a letter A to F and a number 1 to 20, such as "C-7".
                stock->bind(5, std::string(1, static_cast<char>('A' + pick(6))) + "-" + std::to_string(1 + pick(20))).run();
                ++counts.stockRows;
                perStore[store] += qty;
                if (g.serial) {
                    for (int k = 0; k < static_cast<int>(qty); ++k) {
                        char sn[64];
                        // The serial number is the goods ID in seven digits, the warehouse in two
                        // and the unit in two: goods 1 in warehouse 3, unit 0, gives
                        // SN00000010300.
                        std::snprintf(sn, sizeof sn, "SN%07lld%02lld%02d", g.id, wh, k);
                        serial->bind(1, std::string(sn)).bind(2, g.id).bind(3, store).bind(4, wh).bind(5, 0LL).run();
                    }
                }
            }
            for (long long store = 1; store <= 3; ++store) {
                // A store with none of this goods' three warehouses gets no total row; for i = 0
                // that is store 3.
                if (perStore[store] == 0)
                    continue;
                double lastIn = g.cost, lastOut = (store == 3 && i % 4 == 0) ? 0 : g.retail;
                total->bind(1, store).bind(2, g.id).bind(3, perStore[store]).bind(4, g.cost);
                total->bind(5, g.cost * perStore[store]).bind(6, lastIn).bind(7, lastOut).run();
            }
        }
        // Goods IDs 1, 2 and 4 exist at every scale, since at least 20 goods are written.
        db.exec("INSERT INTO 库存锁定 (仓库ID,商品ID,锁定数量,解锁标记) VALUES (3,1,1,0),(4,4,2,0),(1,2,1,1)");
    }

    // Documents of the last 30 days, numbered like the gateway numbers new ones.
    {
        // Placeholders are reused: ?5 and ?6 also fill the maker and the issuer, ?2 the settlement
        // date, and ?11 both 实收金额 and 现金.
        auto head = db.prepare("INSERT INTO 进销单据 (单据编号,单据日期,单据类型,摘要,业务员ID,业务员姓名,客户ID,客户名称,合计数量,合计金额,"
                     "制单人ID,制单人姓名,现金银行ID,现金银行名称,实收金额,原始单号,发票类型,出库人ID,出库人姓名,结款日期,优惠金额,"
                     "附加费用,现金,入库人ID,过帐人ID,作废人ID,分店ID,联系人ID,技术员ID,源仓库ID,源商品ID,应收,应付) "
                     "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?5,?6,1,'现金',?11,'','普通发票',?5,?6,?2,0,0,?11,0,?12,0,?13,0,0,0,0,0,0)");
        auto line = db.prepare("INSERT INTO 进销单据明细 (单据编号,仓库ID,仓库名称,商品ID,商品名称,数量,单位,单价,成本,应收金额,备注,保修说明,附送,分店ID,源仓库ID) "
                     "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,'',?11,0,?12,0)");
        auto sn = db.prepare("INSERT INTO 序列号 (单据编号,序列号,分店ID,仓库ID,仓库名称,商品ID,商品名称,成本,目的仓库ID,单价) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,0,?9)");
        auto money = db.prepare("INSERT INTO 收付款单 (单据编号,单据日期,单据类型,摘要,收款人ID,收款人姓名,客户ID,客户名称,收款金额,制单人ID,制单人姓名,"
                      "作废人ID,分店ID,过帐人ID,业务分店ID) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?5,?6,0,?10,0,?10)");
        auto moneyLine = db.prepare("INSERT INTO 收付款单明细 (单据编号,现金银行ID,现金银行名称,金额,备注,分店ID) VALUES (?1,?2,?3,?4,'',?5)");
        const char* warehouseName[] = {"", "总店主仓库", "总店门市", "城东仓库", "城东门市", "城西仓库"};
        // Indexed by the order of kStaff plus one. storeStaff gives each store its manager or
        // owner (1, 2, 5), and storeWarehouse gives its first warehouse.
        const char* staffName[] = {"", "王建国", "李晓梅", "张小燕", "赵离职", "陈志强", "刘仓管"};
        const long long storeStaff[] = {0, 1, 2, 5};
        const long long storeWarehouse[] = {0, 1, 3, 5};
        const char* accounts[] = {"", "现金", "工商银行", "建设银行", "微信收款", "支付宝"};
        const char* customerName[] = {"", "零售客户", "张晓华", "李美美", "华联超市", "新世纪便利店", "永辉超市", "王大伟"};
        const char* supplierName[] = {"杭州数码电子批发部", "浙江食品贸易公司", "华兴百货批发", "东方文具商行"};
        // Numbers counted here and the counters written at the end: the database is empty, and
        // the rows need no answer from it on the way.
        std::map<std::pair<std::string, std::string>, long long> counters;
        auto numberOf = [&](const std::string& kind, const std::string& day) {
            char buf[64];
            // The number is kind-YYYYMMDD-NNNN, counting from 1 for each kind and day, so the
            // second receipt of a day ends in -0002.
            std::snprintf(buf, sizeof buf, "%s-%s-%04lld", kind.c_str(), day.c_str(), ++counters[{kind, day}]);
            return std::string(buf);
        };
        long long docs = scale == 1 ? 24 : 100LL * scale;
        for (long long d = 0; d < docs; ++d) {
            // Each document falls on day d % 30 back, at hour 9 to 18 and minute d*7 % 60.
            int day = static_cast<int>(d % 30);
            std::string date = daysAgo(day, 9 + static_cast<int>(d % 10), static_cast<int>(d * 7 % 60));
            std::string digits = date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2);
            long long store = 1 + d % 3;
            long long staff = storeStaff[store];
            long long wh = storeWarehouse[store];
            // Out of every six documents, d % 6 of 0 is a purchase, 1 to 3 are sales, 4 is a sales
            // return and 5 is a money document.
            int kindPick = static_cast<int>(d % 6);
            if (kindPick == 5) {
                // d is always odd here: receipts and payments take turns by the count of money documents.
                bool receipt = (d / 6) % 2 == 0;
                std::string number = numberOf(receipt ? "SK" : "FK", digits);
                long long cus = receipt ? 2 + d % 6 : 9 + d % 4;
                std::string cusName = receipt ? customerName[cus] : supplierName[cus - 9];
                // The amount is a whole hundred from 100 to 5000.
                double amount = 100.0 * static_cast<double>(1 + pick(50));
                long long acc = 1 + d % 5;
                money->bind(1, number).bind(2, date).bind(3, std::string(receipt ? "收款单" : "付款单"));
                money->bind(4, std::string(receipt ? "收回货款" : "支付货款")).bind(5, staff).bind(6, std::string(staffName[staff]));
                money->bind(7, cus).bind(8, cusName).bind(9, amount).bind(10, store).run();
                moneyLine->bind(1, number).bind(2, acc).bind(3, std::string(accounts[acc])).bind(4, amount).bind(5, store).run();
                ++counts.documents;
                continue;
            }
            bool purchase = kindPick == 0;
            bool returned = kindPick == 4;
            // Every other purchase is a return to the supplier, so the lists show both kinds of return.
            bool purchaseReturn = purchase && (d / 6) % 2 == 1;
            std::string kind = purchaseReturn ? "IB" : purchase ? "IO" : returned ? "SB" : "SO";
            std::string typeName = purchaseReturn ? "进货退货单" : purchase ? "进货单" : returned ? "销售退货单" : "销售单";
            std::string number = numberOf(kind, digits);
            long long cus = purchase ? 9 + d % 4 : 1 + d % 7;
            std::string cusName = purchase ? supplierName[cus - 9] : customerName[cus];
            // Each document has one to three lines, with goods picked as (d*3 + l*7) modulo the
            // goods count.
            int nLines = 1 + static_cast<int>(d % 3);
            double sumQty = 0, sumMoney = 0;
            std::string brief;
            for (int l = 0; l < nLines; ++l) {
                const GoodsRow& g = goods[static_cast<std::size_t>((d * 3 + l * 7) % static_cast<long long>(goods.size()))];
                // A serial goods line is always one unit, so it gets exactly one 序列号 row.
                double qty = g.serial ? 1 : 1 + pick(10);
                double price = purchase ? g.cost : g.retail;
                if (brief.empty())
                    brief = "【" + g.name + "】等商品";
                line->bind(1, number).bind(2, wh).bind(3, std::string(warehouseName[wh])).bind(4, g.id).bind(5, g.name);
                line->bind(6, qty).bind(7, g.unit).bind(8, price).bind(9, g.cost).bind(10, qty * price);
                line->bind(11, std::string(g.serial ? "一年" : "")).bind(12, store).run();
                if (g.serial) {
                    char serialNo[64];
                    // The serial number here is the goods ID in seven digits, "S", then d in five
                    // digits.
                    std::snprintf(serialNo, sizeof serialNo, "SN%07lldS%05lld", g.id, d);
                    sn->bind(1, number).bind(2, std::string(serialNo)).bind(3, store).bind(4, wh);
                    sn->bind(5, std::string(warehouseName[wh])).bind(6, g.id).bind(7, g.name).bind(8, g.cost).bind(9, price).run();
                }
                sumQty += qty;
                sumMoney += qty * price;
            }
            head->bind(1, number).bind(2, date).bind(3, typeName).bind(4, brief).bind(5, staff);
            head->bind(6, std::string(staffName[staff])).bind(7, cus).bind(8, cusName).bind(9, sumQty).bind(10, sumMoney);
            // Only documents more than three days old get a 过帐人ID, the staff member; newer ones
            // carry 0.
            head->bind(11, sumMoney).bind(12, static_cast<long long>(day > 3 ? staff : 0)).bind(13, store).run();
            ++counts.documents;
        }
        // A receipt of one customer per store today and one on the last day of the previous month,
        // so a customer's card shows this month's money and not last month's.
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // Each store's customer is one whose own row lies in that store: 永辉超市 in store 1, 张晓华 in
        // store 2, 新世纪便利店 in store 3.
        const long long storeCustomer[] = {0, 6, 2, 5};
        for (long long store = 1; store <= 3; ++store) {
            const long long cus = storeCustomer[store];
            const long long staff = storeStaff[store];
            // tm_mday days back lands on the last day of the previous month: on the 15th, 15 days
            // back is that month's last day.
            for (int ago : {0, local.tm_mday}) {
                std::string date = daysAgo(ago, ago ? 17 : 9, static_cast<int>(store * 11));
                std::string digits = date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2);
                std::string number = numberOf("SK", digits);
                // Today's receipts come to 1380, 1480 and 1580; last month's to 300, 600 and 900.
                double amount = ago ? 300.0 * static_cast<double>(store) : 1280.0 + 100.0 * static_cast<double>(store);
                money->bind(1, number).bind(2, date).bind(3, std::string("收款单")).bind(4, std::string("收回货款"));
                money->bind(5, staff).bind(6, std::string(staffName[staff])).bind(7, cus).bind(8, std::string(customerName[cus]));
                money->bind(9, amount).bind(10, store).run();
                moneyLine->bind(1, number).bind(2, 1LL).bind(3, std::string(accounts[1])).bind(4, amount).bind(5, store).run();
                ++counts.documents;
            }
        }
        auto counter = db.prepare(std::string("INSERT INTO ") + kCounterTable + " (种类,日期,计数) VALUES (?1,?2,?3)");
        // One row per kind and day, holding the last number used that day.
        for (const auto& [key, n] : counters)
            counter->bind(1, key.first).bind(2, key.second).bind(3, n).run();
    }
    // customers counts the twelve fixed rows too, and stockRows is three per goods.
    return counts;
}

} // namespace vanta::gateway
