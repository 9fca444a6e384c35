// libgridbook.so in a process without a QApplication: the book works without
// a window; showing it and the file dialog fail.
#include "GridBookApi.h"

#include "platform/sheetio/BookFile.h"

#include <QApplication>
#include <QTemporaryDir>

using gridbooktest::GridBookApi;

TEST(GridBookHeadless, TheBookWorksWithoutAWindow)
{
    // The cast gives null without an application object and also for a plain QCoreApplication.
    // Widgets need a QApplication, which is why the next calls expect 0 and an empty path.
    ASSERT_EQ(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    GridBookApi& api = GridBookApi::get();
    ASSERT_EQ(api.CreateObject(), 1);
    EXPECT_EQ(api.showObject(), 0);
    EXPECT_STREQ(api.MyOpenDialog("/tmp", "title", "All|*.*", "xls", 1), "");

    QTemporaryDir dir;
    const QByteArray file = dir.filePath(QStringLiteral("名单.xls")).toUtf8();
    api.SetCellText(0, 0, "张三");
    api.SetBold(0, 0, 1);
    api.SetCellEndColRow(0, 0, 1, 0);
    EXPECT_EQ(api.GetCellEndCol(0, 0), 1);
    api.SaveToExcel(file.constData());
    // Reading the file with loadXlsBook checks what was written without relying on the library's
    // own LoadFromExcel.
    auto book = platform::sheetio::loadXlsBook(QString::fromUtf8(file));
    ASSERT_TRUE(book.ok()) << book.error().message.toStdString();
    EXPECT_EQ(book->sheets[0].cell(0, 0)->value.text, QString::fromUtf8("张三"));

    // The object is created a second time with no FreeObject in between, and this must also return
    // 1.
    ASSERT_EQ(api.CreateObject(), 1);
    ASSERT_EQ(api.LoadFromExcel(file.constData()), 1);
    EXPECT_EQ(GridBookApi::text(api.GetCellText(0, 0)), QString::fromUtf8("张三"));
    EXPECT_EQ(api.GetBold(0, 0), 1);
    EXPECT_EQ(api.FreeObject(), 1);
}
