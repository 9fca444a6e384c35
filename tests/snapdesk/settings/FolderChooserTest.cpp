/*
 * Works the folder chooser as the tools dialog opens it and checks what ends up in that dialog's
 * path box. A test hands choose() a lambda, which is queued as the script for the next dialog;
 * clicking the button then runs the chooser with the script operating it. What the operator was
 * told is read afterwards from the recorded messages. Both dialogs live as long as the fixture, so
 * a second choose() in one test meets the same chooser again.
 */
#include "DialogServices.h"
#include "snapdesk/settings/DirectoryListBox.h"
#include "snapdesk/settings/TForm1.h"
#include "snapdesk/settings/TaboutFrm.h"
#include "tests/support/ProgramFolder.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using platform::ui::MessageIcon;
using snapdesk::TaboutFrm;
using snapdesk::TForm1;
using testsupport::ProgramFolder;

namespace {

// The tools dialog and its folder chooser, over a fresh program folder with
// two photo folders in it.
class FolderChooser : public ::testing::Test
{
protected:
    FolderChooser()
    {
        // Each dialog is constructed with m_forms, so the pointers to them can be filled in only
        // once both exist. That has to happen before the button is clicked.
        m_forms.aboutFrm = &m_about;
        m_forms.Form1 = &m_chooser;
        m_folder.makeFolder(u"photos/2024");
        m_folder.makeFolder(u"scans");
        m_about.Edit1->setText(m_initialTarget);
    }

    // Presses 选择图像保存路径 and lets `operate` work the chooser; returns
    // the chooser's result.
    int choose(std::function<void(TForm1&)> operate)
    {
        // The script must be queued before the click, because the dialog has run and ended by the
        // time click() returns. The cast is unchecked: the next dialog shown has to be the
        // chooser.
        m_s.dialogs.next([operate](QDialog& dialog) {
            operate(static_cast<TForm1&>(dialog));
            return testsupport::resultOf(dialog);
        });
        m_about.suiButton5->click();
        return m_chooser.result();
    }

    // Opens a subfolder of the list's folder as the operator does: select its
    // line, press Enter.
    static void open(TForm1& chooser, const QString& name)
    {
        QListWidget* list = chooser.DirectoryListBox1;
        // The lines have padding in front of the name, hence the match by ending. The path stands
        // above the subfolders, so the last match is the deepest one, even if a folder higher up
        // has the same name.
        const QList<QListWidgetItem*> items = list->findItems(name, Qt::MatchEndsWith);
        // A failed ASSERT leaves only this helper; the calling script runs on.
        ASSERT_FALSE(items.isEmpty()) << name.toStdString();
        list->setCurrentItem(items.last());
        QTest::keyClick(list, Qt::Key_Return);
    }

    // Picks a place of the place box by its folder, as the operator does.
    static void pickPlace(TForm1& chooser, const QString& path)
    {
        QComboBox* box = chooser.suiDriveComboBox1;
        const int index = box->findData(path);
        ASSERT_GE(index, 0) << path.toStdString();
        box->setCurrentIndex(index);
        // Qt sends activated() for a choice made by the user, not for setCurrentIndex(), so it is
        // emitted by hand.
        emit box->activated(index);
    }

    // Members are built in this order: the program folder, the services and the forms have to be
    // there before the two dialogs. m_initialTarget comes last but is still ready for the
    // constructor's body.
    ProgramFolder m_folder{ProgramFolder::Contents::Empty};
    testsupport::DialogServices m_s;
    snapdesk::Forms m_forms;
    TaboutFrm m_about{m_s.services, m_forms};
    TForm1 m_chooser{m_s.services, m_forms};
    const QString m_initialTarget = u"/somewhere/xwPhoto/"_qs;
};

} // namespace

TEST_F(FolderChooser, ConfirmingWritesTheOpenFolderWithATrailingSlash)
{
    const int result = choose([this](TForm1& f) {
        EXPECT_EQ(f.windowTitle(), u"选择路径"_qs);
        EXPECT_EQ(f.suiButton1->text(), u"确定"_qs);
        EXPECT_EQ(f.suiButton2->text(), u"取消"_qs);
        // It starts in the program folder.
        EXPECT_EQ(f.DirectoryListBox1->directory(), m_folder.path());
        open(f, u"photos"_qs);
        open(f, u"2024"_qs);
        f.suiButton1->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // The list reports the folder without a slash at its end; confirming appends one.
    EXPECT_EQ(m_about.Edit1->text(), m_folder.filePath(u"photos/2024") + u"/"_qs);
    EXPECT_TRUE(m_s.messages.shown().empty()) << m_s.messageTexts().toStdString();
}

TEST_F(FolderChooser, TheRootIsTakenUnchanged)
{
    // Confirming refuses a folder that cannot be written, so an ordinary user would get a warning
    // here instead of the path.
    if (::access("/", W_OK) != 0)
        GTEST_SKIP() << "the root folder is not writable for this user";
    choose([](TForm1& f) {
        pickPlace(f, u"/"_qs);
        EXPECT_EQ(f.DirectoryListBox1->directory(), u"/"_qs);
        f.suiButton1->click();
    });
    // The root already ends in a slash, so the result is "/" and not "//".
    EXPECT_EQ(m_about.Edit1->text(), u"/"_qs);
}

TEST_F(FolderChooser, CancellingChangesNothingAndTheListStaysWhereItWasLeft)
{
    const int result = choose([](TForm1& f) {
        open(f, u"scans"_qs);
        f.suiButton2->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(m_about.Edit1->text(), m_initialTarget);

    // The same chooser is opened again: the list still stands in the folder opened before
    // cancelling, not in the program folder.
    choose([this](TForm1& f) {
        EXPECT_EQ(f.DirectoryListBox1->directory(), m_folder.filePath(u"scans"));
        f.suiButton2->click();
    });
    EXPECT_EQ(m_about.Edit1->text(), m_initialTarget);
}

TEST_F(FolderChooser, TheListShowsThePathDownToTheFolderAndItsSubfolders)
{
    // Missing from the subfolders expected below, since the list leaves out hidden folders.
    m_folder.makeFolder(u".hidden");
    choose([this](TForm1& f) {
        QStringList lines;
        for (int i = 0; i < f.DirectoryListBox1->count(); ++i)
            lines.append(f.DirectoryListBox1->item(i)->text().trimmed());
        // For a program folder /tmp/x the levels are "tmp" and "x", and the lines read "/", "tmp",
        // "x", "photos", "scans".
        const QStringList levels = m_folder.path().split(u'/', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.first(), u"/"_qs);
        EXPECT_EQ(lines.mid(1, levels.size()), levels);
        EXPECT_EQ(lines.mid(1 + levels.size()), (QStringList{u"photos"_qs, u"scans"_qs}));
        // The open folder is the selected line.
        EXPECT_EQ(f.DirectoryListBox1->currentRow(), levels.size());

        // A line of the path goes back up.
        open(f, levels.last());
        EXPECT_EQ(f.DirectoryListBox1->directory(), m_folder.path());
        // One row above the open folder is its parent.
        f.DirectoryListBox1->setCurrentRow(levels.size() - 1);
        QTest::keyClick(f.DirectoryListBox1, Qt::Key_Return);
        EXPECT_EQ(f.DirectoryListBox1->directory(), QDir::cleanPath(m_folder.path() + u"/.."_qs));
        f.suiButton2->click();
    });
}

TEST_F(FolderChooser, ThePlaceBoxDrivesTheListAndFollowsIt)
{
    // pickPlace() looks for the exact path, so the home folder is cleaned of things like a slash
    // at the end.
    const QString home = QDir::cleanPath(QDir::homePath());
    choose([&](TForm1& f) {
        const std::vector<TForm1::Place> places = TForm1::folderPlaces();
        ASSERT_FALSE(places.empty());
        EXPECT_EQ(places.front().path, u"/"_qs);
        EXPECT_EQ(f.suiDriveComboBox1->count(), static_cast<int>(places.size()));

        pickPlace(f, home);
        EXPECT_EQ(f.DirectoryListBox1->directory(), home);
        pickPlace(f, u"/"_qs);
        EXPECT_EQ(f.DirectoryListBox1->directory(), u"/"_qs);

        // Opening a folder elsewhere shows the place that holds it.
        f.DirectoryListBox1->setDirectory(m_folder.filePath(u"photos"));
        const QString place = f.suiDriveComboBox1->currentData().toString();
        // Which place holds the folder depends on the machine. The added slash keeps /home/ab from
        // counting as inside /home/a.
        EXPECT_TRUE(place == u"/" || m_folder.filePath(u"photos").startsWith(place + u'/')) << place.toStdString();
        f.suiButton2->click();
    });
}

TEST_F(FolderChooser, AFolderRemovedMeanwhileIsRefusedAndTheListMovesUp)
{
    const QString gone = m_folder.filePath(u"photos/2024");
    choose([&](TForm1& f) {
        f.DirectoryListBox1->setDirectory(gone);
        // Removed while the list still stands in it, so confirming is what finds out.
        ASSERT_TRUE(QDir(gone).removeRecursively());
        f.suiButton1->click();
        EXPECT_TRUE(f.isVisible());
        // The list falls back to the parent, which still exists, and the chooser stays open for
        // another choice.
        EXPECT_EQ(f.DirectoryListBox1->directory(), m_folder.filePath(u"photos"));
        f.suiButton2->click();
    });
    ASSERT_EQ(m_s.messages.shown().size(), 1u);
    EXPECT_EQ(m_s.messages.last().caption, u"提示框"_qs);
    EXPECT_EQ(m_s.messages.last().icon, MessageIcon::Warning);
    EXPECT_EQ(m_s.messages.last().text, u"所选路径不存在,请重新选择!\n"_qs + gone);
    EXPECT_EQ(m_about.Edit1->text(), m_initialTarget);
}

// A folder that exists but must not be taken, and the warning expected for it.
struct RefusedFolder
{
    const char* name;
    // Makes the folder and returns its path.
    QString (*make)(const ProgramFolder& folder);
    const char16_t* message;
};

class RefusedFolders : public FolderChooser, public ::testing::WithParamInterface<RefusedFolder>
{
};

TEST_P(RefusedFolders, AreNotTakenAndTheChooserStaysOpen)
{
    // Made here and not in the table, because the table's rows are built before there is a program
    // folder.
    const QString folder = GetParam().make(m_folder);
    choose([&](TForm1& f) {
        f.DirectoryListBox1->setDirectory(folder);
        // Makes sure that the list accepts the folder, so the refusal below comes from the confirm
        // button.
        ASSERT_EQ(f.DirectoryListBox1->directory(), folder);
        f.suiButton1->click();
        EXPECT_TRUE(f.isVisible());
        f.suiButton2->click();
    });
    ASSERT_EQ(m_s.messages.shown().size(), 1u) << m_s.messageTexts().toStdString();
    // The table holds the bare sentence; the box adds a line break and the folder.
    EXPECT_EQ(m_s.messages.last().text, QString::fromUtf16(GetParam().message) + u"\n"_qs + folder);
    EXPECT_EQ(m_about.Edit1->text(), m_initialTarget);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(FolderChooser, RefusedFolders, ::testing::Values(
    // No file can be made in /proc, not even by the administrator.
    RefusedFolder{"NotWritable", [](const ProgramFolder&) { return u"/proc"_qs; },
                  u"所选路径不能写入,请重新选择!"},
    RefusedFolder{"NotGbk", [](const ProgramFolder& f) { return f.makeFolder(u"photos \U0001F600"); },
                  u"所选路径含有无法保存的字符,请重新选择!"}),
    testsupport::RowName());
// clang-format on
