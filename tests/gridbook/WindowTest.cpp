// The library's window and file dialog, with scripted file prompts: the
// window's parts, what the dialog is asked, the selection of merged areas.
#include "gridbook/GridBookLibrary.h"
#include "gridbook/SpreadsheetBook.h"
#include "gridbook/TForm2.h"

#include "platform/ui/ScriptedFilePrompts.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

using gridbook::GridBookLibrary;
using platform::ui::FilePrompt;

namespace {

// Gives each test a fresh library with its object already created. The prompts are declared before
// the library because it is built on them and asks them later: members are destroyed in reverse
// order, so the prompts outlive it.
class GridBookWindow : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(library.createObject()); }

    platform::ui::ScriptedFilePrompts prompts;
    GridBookLibrary library{prompts};
};

} // namespace

TEST_F(GridBookWindow, IsAHiddenDialogWithTheBookInItsGrid)
{
    gridbook::TForm2* window = library.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("读写excel文件结果"));
    EXPECT_FALSE(window->isVisible());
    // isHidden is asked here because isVisible is false for every child of a window that is not
    // shown, whether or not the child itself was hidden.
    EXPECT_TRUE(window->Button1->isHidden());
    EXPECT_EQ(window->Button1->text(), QStringLiteral("确定"));
    EXPECT_TRUE(window->Label1->isHidden());
    EXPECT_FALSE(window->Sheet->horizontalHeader()->isVisible());
    EXPECT_FALSE(window->Sheet->verticalHeader()->isVisible());
    EXPECT_EQ(window->findChild<QTableView*>(QStringLiteral("Sheet")), window->Sheet);

    // The book takes column before row, while a Qt model takes row before column, so cell (1, 2)
    // is read back below as index(2, 1).
    library.book()->setCellText(1, 2, QStringLiteral("张三"));
    ASSERT_TRUE(library.showObject());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Sheet->model()->index(2, 1).data().toString(), QStringLiteral("张三"));
    window->Button1->click(); // does nothing
    EXPECT_TRUE(window->isVisible());

    // While shown, the grid follows the book once the event loop runs.
    library.book()->setCellText(4, 6, QStringLiteral("李四"));
    library.bookChanged();
    library.bookChanged();
    QCoreApplication::processEvents();
    // Positions count from zero, so text in column 4, row 6 needs 7 rows and 5 columns.
    EXPECT_EQ(window->Sheet->verticalHeader()->count(), 7);
    EXPECT_EQ(window->Sheet->horizontalHeader()->count(), 5);
}

TEST_F(GridBookWindow, GettingTheEndOfAMergedAreaSelectsIt)
{
    // Text at (3, 3) makes the book larger than the merged area, so selecting the whole grid would
    // not pass for selecting the area.
    library.book()->setCellText(3, 3, QStringLiteral("x"));
    ASSERT_TRUE(library.book()->merge(0, 0, 2, 1));
    const auto end = library.areaEnd(0, 0);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, std::pair(2, 1));
    const QModelIndexList selected = library.window()->Sheet->selectionModel()->selectedIndexes();
    // The area runs from column 0 to 2 and from row 0 to 1: 3 * 2 = 6 cells.
    EXPECT_EQ(selected.size(), 6);
    EXPECT_EQ(library.heldCell(), std::pair(0, 0));
    EXPECT_EQ(library.areaEnd(1, 1), std::pair(1, 1)) << "inside the area, not its top-left cell";
}

TEST_F(GridBookWindow, OpenAndSaveDialogsAskWithTheCallersSettings)
{
    // Each answer is scripted before the call that uses it, and its kind must match the last
    // argument of fileDialog: true opens, false saves.
    prompts.answerNext(FilePrompt::Kind::OpenFile, QStringLiteral("/data/名单.xls"));
    EXPECT_EQ(library.fileDialog(QStringLiteral("/data"),
                                 QStringLiteral("打开"),
                                 QStringLiteral("Excel 文件|*.xls|所有文件|*.*"),
                                 QStringLiteral("xls"),
                                 true),
              QStringLiteral("/data/名单.xls"));
    prompts.answerNext(FilePrompt::Kind::SaveFile, QStringLiteral("/data/out.xls"));
    EXPECT_EQ(library.fileDialog({}, QStringLiteral("保存"), {}, QStringLiteral(".xls"), false),
              QStringLiteral("/data/out.xls"));
    prompts.cancelNext(FilePrompt::Kind::SaveFile);
    // A cancelled dialog gives an empty path. QString equality treats null and empty alike, so
    // this does not tell them apart.
    EXPECT_EQ(library.fileDialog({}, QStringLiteral("保存"), {}, {}, false), QString());
    EXPECT_EQ(prompts.unusedAnswers(), 0u);

    // This must be a fatal check, since the lines below index into the list.
    ASSERT_EQ(prompts.shown().size(), 3u);
    const FilePrompt& open = prompts.shown()[0];
    EXPECT_EQ(open.title, QStringLiteral("打开"));
    EXPECT_EQ(open.start, QStringLiteral("/data"));
    EXPECT_EQ(open.filter, QStringLiteral("Excel 文件 (*.xls);;所有文件 (*)"));
    EXPECT_EQ(open.defaultSuffix, QStringLiteral("xls"));
    EXPECT_FALSE(open.confirmOverwrite);
    EXPECT_TRUE(prompts.shown()[1].confirmOverwrite) << "saving asks before replacing a file";
    // The caller passed ".xls" here; the leading dot is dropped before the dialog gets the suffix.
    EXPECT_EQ(prompts.shown()[1].defaultSuffix, QStringLiteral("xls"));

    ASSERT_TRUE(library.freeObject());
    EXPECT_EQ(library.fileDialog({}, QStringLiteral("t"), {}, {}, true), QString()) << "no window, no dialog";
    // The count is still 3, so the empty path above came without asking a prompt, unlike the
    // cancelled save.
    EXPECT_EQ(prompts.shown().size(), 3u);
}

TEST(GridBookFileFilter, PairsBecomeQtFilters)
{
    struct Case
    {
        const char* pairs;
        const char* filter;
    };
    // Names and patterns alternate between the bars. A name keeps its own brackets and still gets
    // the pattern appended, semicolons between patterns become spaces, "*.*" becomes "*", and a
    // last name without a pattern is dropped.
    const Case cases[] = {
        {"", ""},
        {"Excel (*.xls)|*.xls", "Excel (*.xls) (*.xls)"},
        {"Books|*.xls;*.xlt|All|*.*", "Books (*.xls *.xlt);;All (*)"},
        {"Books|*.xls|dangling", "Books (*.xls)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gridbook::qtFileFilter(QString::fromUtf8(c.pairs)), QString::fromUtf8(c.filter)) << c.pairs;
}
