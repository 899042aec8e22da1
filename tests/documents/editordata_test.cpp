// The editors' big lists read in the background: what uses them first waits for them, and a
// reading that fails is tried again at the next use instead of leaving the lists empty.
#include "base/error.h"
#include "documents/editordata.h"
#include "support/templedodb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

using namespace vanta;
using namespace vanta::documents;

namespace {

class EditorDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_.open().exec(
            "Insert Into 仓库 (ID,编号,名称,分店ID) Values (1,'01','主仓',1),(2,'02','二仓',1);"
            "Insert Into 商品信息 (ID,名称,拼音首码,条形码,单位,零售价,序列号管理) Values "
            "(1,'手机','SJ','6901234567892','台',999,1),(2,'耳机','EJ','6900000000012','副',50,0);"
            "Insert Into 商品库存 (ID,商品ID,仓库ID,库存数量,分店ID) Values (1,1,1,5,1),(2,2,1,9,1);"
            "Insert Into 客户信息 (ID,名称,会员卡号) Values (12,'张三','C100'),(13,'李四',NULL);");
    }
    test::TempLedoDb file_;
};

} // namespace

TEST_F(EditorDataTest, UseBeforeTheListsAreInWaitsForThem)
{
    EditorData data;
    {
        auto conn = file_.open();
        data.openFirst(conn, "12");
    }
    EXPECT_EQ(data.defaultCustomerName, "张三");
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    std::atomic<bool> told{false};
    data.loadListsInBackground([&] { gate.wait(); return file_.open(); }, 1, [&] { told = true; });
    EXPECT_TRUE(data.listsPending());
    EXPECT_EQ(data.customerName("12"), "张三"); // known without the list
    EXPECT_EQ(data.Q_KCSP.recordCount(), 0);
    // The reading goes on while this thread waits for it.
    auto opener = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        go.set_value();
    });
    EXPECT_EQ(data.customerName("13"), "李四"); // another id waits for the list
    EXPECT_FALSE(data.listsPending());
    EXPECT_TRUE(told);
    EXPECT_EQ(data.Q_KCSP.recordCount(), 4); // two goods in two warehouses
    EXPECT_GT(data.Q_KCSP.findRow({{"条形码", db::Value(std::string("6900000000012"))}}), 0);
    EXPECT_GT(data.Q_KH.findRow({{"会员卡号", db::Value(std::string("C100"))}}), 0);
}

TEST_F(EditorDataTest, FailedReadingIsTriedAgainAtEachUse)
{
    EditorData data;
    int attempts = 0;
    int failuresLeft = 2; // the worker's and the first retry's
    data.loadListsInBackground(
        [&] {
            ++attempts;
            if (failuresLeft-- > 0)
                throw Error("数据库文件正忙");
            return file_.open();
        },
        1);
    EXPECT_THROW(data.finishLoading(), Error);
    EXPECT_TRUE(data.listsPending());
    EXPECT_FALSE(data.Q_KCSP.active());
    data.finishLoading(); // the next use: the file answers now
    EXPECT_FALSE(data.listsPending());
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(data.Q_KCSP.recordCount(), 4);
    EXPECT_GT(data.Q_KCSP.findRow({{"条形码", db::Value(std::string("6901234567892"))}}), 0);
    EXPECT_EQ(data.customerName("13"), "李四");
}
