// Pictures of the four list windows with a shop's data, for looking at (VANTA_SCREENSHOTS=<dir>).
#include "lists/tf_bill.h"
#include "lists/tf_billindex.h"
#include "lists/tf_billlocal.h"
#include "lists/tf_stocks.h"
#include "lists/ui_listwindows.h"
#include "support/ui/editorfixture.h"

#include <QDate>
#include <QDateEdit>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vanta;

TEST(ListScreenshots, FourWindows)
{
    // The test only runs when VANTA_SCREENSHOTS names a folder to write the PNG files into;
    // otherwise it is skipped.
    const char* dir = std::getenv("VANTA_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP();
    test::EditorFixture f;
    // Today's date as text is the day part of every draft and posted time below.
    const std::string day = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
    std::string sql;
    const char* customers[] = {"张三", "李四", "华联超市", "新世纪便利店", "零售客户"};
    const char* goods[] = {"华为 Mate 60 Pro 手机", "蓝牙耳机 FreeBuds", "65W 快充充电器", "钢化膜", "数据线 1 米"};
    // Fourteen rounds each add one local draft with its line and one posted document with its
    // line.
    for (int i = 1; i <= 14; ++i) {
        // Pads to three digits: i=5 gives "005" and i=12 gives "012".
        const std::string n = (i < 10 ? "00" : "0") + std::to_string(i);
        // Every fourth round (i = 4, 8, 12) makes an IO draft, so 3 of the 14 are IO and 11 are
        // SO.
        const std::string kind = i % 4 == 0 ? "IO" : "SO";
        const std::string number = kind + "-" + QDate::currentDate().toString("yyyyMMdd").toStdString() + "-本地-" + n;
        // The hour is 9 + i%9 and the minute is "1" followed by i%6. For i=14 that is 9+5 and
        // "1"+"2", giving 14:12:00.
        const std::string time = day + " " + std::to_string(9 + i % 9) + ":1" + std::to_string(i % 6) + ":00";
        // The goods and customer come from the arrays by i%5. Quantity is 1+i%3 and the amount is
        // 99·i. The 服务器 column gets 0 when i is a multiple of 3 and Null otherwise, so the list
        // shows both kinds of rows.
        sql += "Insert Into 进销草稿 (单据编号,单据日期,单据类型,摘要,业务员姓名,制单人姓名,客户名称,合计数量,合计金额,"
               "现金银行名称,实收金额,发票类型,出库人姓名,优惠金额,附加费用,过帐人ID,服务器) Values ('" + number + "','" + time + "','" +
               (kind == "IO" ? "进货单" : "销售单") + "','【" + goods[i % 5] + "】等商品','王经理','王经理','" + customers[i % 5] + "'," +
               std::to_string(1 + i % 3) + "," + std::to_string(99 * i) + ",'现金'," + std::to_string(99 * i) + ",'收据','李库管',0,0,0," +
               (i % 3 == 0 ? "0" : "Null") + ");";
        // The draft line repeats the amount 99·i as its price and uses goods ID 1+i%3, matching
        // the header's quantity source.
        sql += "Insert Into 进销草稿明细 (单据编号,仓库ID,仓库名称,商品ID,商品名称,数量,单位,单价,应收金额,保修说明) Values ('" +
               number + "',1,'主仓'," + std::to_string(1 + i % 3) + ",'" + goods[i % 5] + "',1,'台'," + std::to_string(99 * i) + "," +
               std::to_string(99 * i) + ",'一年保修');";
        // Posted documents take IDs 1 to 14 and a fixed number prefix plus n. Each has quantity 2
        // and amount 120·i. 过帐人ID is 1 for odd i and 0 for even i.
        sql += "Insert Into 进销单据 (ID,单据编号,单据日期,单据类型,摘要,业务员姓名,制单人姓名,客户名称,合计数量,合计金额,现金银行名称,"
               "实收金额,发票类型,出库人姓名,优惠金额,附加费用,过帐人ID) Values (" + std::to_string(i) + ",'SO-2026121" + n + "','" + time +
               "','零售单','【" + goods[i % 5] + "】等商品','李晓梅','李晓梅','" + customers[i % 5] + "',2," + std::to_string(120 * i) +
               ",'现金'," + std::to_string(120 * i) + ",'普通发票','刘仓管',5,0," + (i % 2 ? "1" : "0") + ");";
        // The posted line uses price 60·i times quantity 2, which adds up to the header's 120·i.
        sql += "Insert Into 进销单据明细 (ID,单据编号,仓库名称,商品ID,商品名称,数量,单位,单价,应收金额) Values (" + std::to_string(i) +
               ",'SO-2026121" + n + "','总店门市',1,'" + goods[i % 5] + "',2,'台'," + std::to_string(60 * i) + "," + std::to_string(120 * i) + ");";
    }
    // Besides the documents, one payment draft with its line, a shop, two goods categories, a lock
    // of 2 units and filled-in goods and stock fields give the stock and bill windows content in
    // every column.
    sql += "Insert Into 收付草稿 (单据编号,单据日期,单据类型,摘要,收款人姓名,客户名称,收款金额,制单人姓名) Values "
           "('SK-本地-001','" + day + " 16:20:00','收款单','收回货款','李库管','华联超市',1500,'王经理');"
           "Insert Into 收付草稿明细 (单据编号,现金银行ID,现金银行名称,金额) Values ('SK-本地-001',2,'工商银行',1500);"
           "Insert Into 门店信息 (ID,名称) Values (1,'一号店');"
           "Insert Into 商品分类 (ID,名称) Values (1,'手机通讯'),(2,'数码配件');"
           "Update 商品信息 Set 商品分类ID=1,系统编号='SP000'||ID,品牌='华为',包换期='7天',保修期='一年',成本价=零售价*0.8;"
           "Update 商品库存 Set 摆放位置='A-0'||ID;"
           "Insert Into 库存锁定 (ID,仓库ID,商品ID,锁定数量,解锁标记) Values (1,1,1,2,0);";
    // All rows are written before start(), ahead of any window being opened.
    f.exec(sql);
    f.start();
    // The permission table holds only 查看成本 with 显示 set, so the stock window shows its cost columns
    // in the picture.
    f.tdm->Q_QX.openRows({{"名称", db::FieldType::Text}, {"显示", db::FieldType::Boolean}},
                         {{std::string("查看成本"), std::int64_t(1)}});
    registerListWindows(*f.tdm, f.ew);
    // A fixed 1280×720 area gives each maximized window the same picture size.
    f.area.resize(1280, 720);
    // Each window is maximized in its own sub-window. After a 50 ms wait for it to lay out and
    // paint, it is grabbed into the named file.
    auto shot = [&](QWidget* w, const char* name) {
        QMdiSubWindow* sub = f.area.addSubWindow(w);
        sub->showMaximized();
        QTest::qWait(50);
        w->grab().save(QString::fromLocal8Bit(dir) + "/" + name);
    };
    auto* local = static_cast<TF_BillLocal*>(f.tdm->openers.billLocal(*f.tdm));
    shot(local, "billlocal.png");
    auto* index = static_cast<TF_BillIndex*>(f.tdm->openers.billIndex(*f.tdm));
    shot(index, "billindex.png");
    shot(f.tdm->openers.stocks(*f.tdm), "stocks.png");
    // The first draft row becomes current so ShowBill opens that one.
    local->dataset().first();
    TF_Bill* bill = ShowBill(*f.tdm, local->dataset().current(), "草稿", "草稿", local);
    ASSERT_NE(bill, nullptr);
    QTest::qWait(50);
    bill->grab().save(QString::fromLocal8Bit(dir) + "/bill.png");
    // The posted viewer opens the document at row 2 of the bill index.
    index->dataset().moveTo(2);
    TF_Bill* posted = ShowBill(*f.tdm, index->dataset().current(), "单据", "款单", index);
    ASSERT_NE(posted, nullptr);
    QTest::qWait(50);
    posted->grab().save(QString::fromLocal8Bit(dir) + "/bill_posted.png");
}
