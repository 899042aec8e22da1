/*
 * Builds a throwaway program folder for editor window tests. The constructor copies the built
 * Ledo.db, writes Set.ini as GBK, creates the data module with a scripted message service, fills
 * the session and seeds a small shop. Tests may add rows with exec, then call start to open the
 * startup lists and the editor windows inside the MDI area. The destructor deletes the windows
 * while the data module still exists.
 */
#include "support/ui/editorfixture.h"

#include "config/settings.h"
#include "base/gbk.h"

#include <QApplication>

#include <filesystem>

namespace vanta::test {

std::string defaultSetIni()
{
    // Each value points at a seeded row: customer 12, cash account 0, staff 1 and 2, warehouse 1.
    return "[系统配置]\r\n"
           "Vanta登陆页面地址=\r\n"
           "默认客户=12\r\n"
           "发票类型=收据\r\n"
           "收款账号=0\r\n"
           "导购员=1\r\n"
           "出库人=2\r\n"
           "商品仓库=1\r\n"
           "桌面端名称=测试店\r\n";
}

EditorFixture::EditorFixture(const std::string& setIni)
{
    // copy_file with default options throws if the target already exists, so each fixture needs
    // its own fresh folder.
    std::filesystem::copy_file(std::filesystem::path(VANTA_BINARY_DIR) / "Ledo.db", folder.file("Ledo.db"));
    folder.writeFile("Set.ini", gbk::fromUtf8(setIni.empty() ? defaultSetIni() : setIni));
    // The raw pointer is taken before ownership moves into the TDM, and it stays valid only as
    // long as tdm lives.
    auto sm = std::make_unique<ScriptedMessages>();
    messages = sm.get();
    tdm = std::make_unique<TDM>(folder.path(), std::move(sm));
    // Settings are read back from the file just written, so the GBK round trip is exercised as at
    // program start.
    tdm->session.settings = Settings::load(folder.file("Set.ini"));
    tdm->session.branchStoreId = "1";
    tdm->session.branchStoreName = "一号店";
    tdm->session.userId = 1;
    tdm->session.userName = "王经理";
    // Warehouses 1 and 2 belong to branch 1 and warehouse 3 to branch 2. The doubled quote in
    // '王五''s店' stores a single apostrophe, and customer 14 has no card number. Only goods 1 has
    // 序列号管理=1, and it has two serial numbers.
    exec("Insert Into 仓库 (ID,编号,名称,分店ID) Values (1,'01','主仓',1),(2,'02','二仓',1),(3,'03','他店仓',2);"
         "Insert Into 职员信息 (ID,编号,姓名,停用) Values (1,'001','王经理',0),(2,'002','李库管',0);"
         "Insert Into 现金银行 (ID,帐号,名称) Values (1,'001','现金'),(2,'6222','工商银行');"
         "Insert Into 客户信息 (ID,拼音首码,名称,助记码,会员卡号) Values "
         "(12,'ZS','张三','zs01','C100'),(13,'LS','李四','ls','C200'),(14,'WW','王五''s店','ww',NULL);"
         "Insert Into 商品信息 (ID,名称,拼音首码,条形码,系列,型号,单位,零售价,序列号管理,产地) Values "
         "(1,'手机','SJ','6901234567892','A','X1','台',999,1,'深圳'),"
         "(2,'耳机','EJ','6900000000012',NULL,NULL,'副',50,0,'东莞'),"
         "(3,'充电器','CDQ','6900000000029',NULL,NULL,'个',30,0,'东莞');"
         "Insert Into 商品库存 (ID,商品ID,仓库ID,库存数量,分店ID) Values (1,1,1,5,1),(2,2,1,9,1);"
         "Insert Into 综合库存 (ID,分店ID,商品ID,库存数量,最后进价,最后售价) Values (1,1,1,5,800,990),(2,1,2,9,20,45);"
         "Insert Into 业务序列号 (ID,序列号,商品ID,分店ID) Values (1,'SN-0001',1,1),(2,'SN-0002',1,1);"
         "Insert Into 常用分类明细 (ID,类型,类型名称) Values (1,'保修期','一年保修'),(2,'保修期','三个月');");
}

EditorFixture::~EditorFixture()
{
    // The destructor body runs before any member is destroyed, so the windows go while ew and tdm
    // still exist.
    area.closeAllSubWindows();
    for (auto* w : area.subWindowList())
        delete w;
    // Windows closed during the test wait for deletion (deleteLater), which processEvents() does
    // not do: delete them now, while the datasets they show are still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void EditorFixture::exec(const std::string& sql) const
{
    // Each call opens its own local connection through tdm.
    db::Connection conn = tdm->openLocal();
    conn.exec(sql);
}

db::Value EditorFixture::scalar(const std::string& sql, const std::vector<db::Value>& params) const
{
    db::Connection conn = tdm->openLocal();
    return conn.scalar(sql, params);
}

void EditorFixture::start(bool listsLater)
{
    // The startup lists are opened first, then the editor windows are started over them;
    // listsLater is set before ew->start runs.
    tdm->openStartupLists();
    ew = std::make_shared<EditorWindows>();
    ew->listsLater = listsLater;
    ew->start(*tdm, &area);
    // Shown and active, so focus moves and the fields' leave handlers run as for a user.
    area.resize(1280, 800);
    area.show();
    area.activateWindow();
    QApplication::setActiveWindow(&area);
}

} // namespace vanta::test
