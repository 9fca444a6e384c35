/*
 * Checks the photo list against real files in a temporary folder, and its name comparison on plain
 * strings. Fill takes a folder plus wildcard, sorts what it finds, returns the count and leaves
 * the cursor at -1. The cursor tests start from there, then move, delete or insert and check both
 * index and path. Expected orders follow from the comparison that the NameOrder cases pin down, so
 * a change to that rule affects the Fill and SelectOrAdd tests too.
 */
#include "snapdesk/core/CFileEnum.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using snapdesk::CFileEnum;

namespace {

// A folder with the given files (empty files: the list never opens them).
class PhotoFolder : public ::testing::Test
{
protected:
    // Ends in a slash, so names and patterns can be appended directly and namesOf can cut by
    // length.
    QString folder() const { return m_dir.path() + QLatin1Char('/'); }

    // Has to return void because ASSERT_TRUE does a plain return on failure. That return leaves
    // only this helper, and the calling test goes on.
    void touch(const QString& name) const
    {
        QFile f(folder() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
    }

    void touchAll(const QStringList& names) const
    {
        for (const QString& n : names)
            touch(n);
    }

    QStringList namesOf(const CFileEnum& list) const
    {
        QStringList names;
        // Relies on each entry starting with folder(): with "/tmp/x/" (7 characters),
        // "/tmp/x/a.jpg" becomes "a.jpg".
        for (const QString& p : list.Entries())
            names.append(p.mid(folder().size()));
        return names;
    }

    // googletest builds a new fixture for each test, so files never carry over. The destructor
    // removes the folder with its contents.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(PhotoFolder, EmptyFolderGivesNoEntriesAndNoCursorMoves)
{
    CFileEnum list;
    EXPECT_EQ(list.Fill(folder() + u"*.jpg"_qs), 0);
    EXPECT_EQ(list.Folder(), folder());
    EXPECT_FALSE(list.Prev());
    EXPECT_FALSE(list.Current());
    EXPECT_FALSE(list.Next());
    EXPECT_EQ(list.Cursor(), -1);
}

TEST_F(PhotoFolder, MissingFolderKeepsItsFolderPart)
{
    CFileEnum list;
    const QString missing = folder() + u"nowhere/"_qs;
    EXPECT_EQ(list.Fill(missing + u"*.jpg"_qs), 0);
    EXPECT_EQ(list.Folder(), missing);
}

TEST_F(PhotoFolder, PatternWithoutAFolderFindsNothing)
{
    touch(u"a.jpg"_qs);
    const QString previous = QDir::currentPath();
    // The current directory belongs to the whole process, so it is put back below. The checks in
    // between are EXPECT, not ASSERT, so a failure still reaches that line. With a.jpg present
    // here, a count of 0 shows that the bare pattern is not looked up in the current directory.
    QDir::setCurrent(folder());
    CFileEnum list;
    EXPECT_EQ(list.Fill(u"*.jpg"_qs), 0);
    EXPECT_TRUE(list.Folder().isEmpty());
    QDir::setCurrent(previous);
}

TEST_F(PhotoFolder, WildcardIgnoresLetterCaseAndListsMatchingFolders)
{
    touchAll({u"a.jpg"_qs, u"B.JPG"_qs, u"c.Jpg"_qs, u"d.png"_qs, u"e.jpeg"_qs});
    QDir(folder()).mkdir(u"sub.jpg"_qs);
    CFileEnum list;
    EXPECT_EQ(list.Fill(folder() + u"*.jpg"_qs), 4);
    // The count includes the folder sub.jpg but neither d.png nor e.jpeg. Matching ignores case
    // while sorting does not: "B" (0x42) comes before "a" (0x61).
    EXPECT_EQ(namesOf(list), (QStringList{u"B.JPG"_qs, u"a.jpg"_qs, u"c.Jpg"_qs, u"sub.jpg"_qs}));
    EXPECT_EQ(list.Cursor(), -1);
}

// Name order: GBK bytes of the name without its extension, compared as
// signed bytes.
struct OrderCase
{
    const char* what;
    const char16_t* first;
    const char16_t* second;
};

class NameOrder : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(NameOrder, FirstSortsBeforeSecond)
{
    const OrderCase& c = GetParam();
    const QString a = u"/photos/"_qs + QString::fromUtf16(c.first);
    const QString b = u"/photos/"_qs + QString::fromUtf16(c.second);
    // Both directions are checked, so a result of 0 fails as well as a wrong sign.
    EXPECT_LT(CFileEnum::CompareNames(a, b), 0) << c.what;
    EXPECT_GT(CFileEnum::CompareNames(b, a), 0) << c.what;
}

// GBK lead bytes have the high bit set and are negative as signed bytes: 张 starts with 0xD5 (-43),
// below "0" (48), and 啊 with 0xB0 (-80), below 张. An unsigned comparison would put Chinese names
// after digits and letters.
INSTANTIATE_TEST_SUITE_P(Cases,
                         NameOrder,
                         ::testing::Values(OrderCase{"byte 1 before byte 9", u"A10.jpg", u"A9.jpg"},
                                           OrderCase{"prefix first", u"12.jpg", u"123.jpg"},
                                           OrderCase{"upper case before lower case", u"Zed.jpg", u"abc.jpg"},
                                           OrderCase{"Chinese before digits", u"张三.jpg", u"001.jpg"},
                                           OrderCase{"extension plays no part", u"a.zzz", u"ab.aaa"},
                                           OrderCase{"GBK order of Chinese", u"啊.jpg", u"张.jpg"}));

TEST(NameOrderEquality, NamesDifferingOnlyInTheExtensionAreEqual)
{
    EXPECT_EQ(CFileEnum::CompareNames(u"/p/x.jpg"_qs, u"/p/x.JPG"_qs), 0);
    // A "." in a folder name is no extension.
    EXPECT_LT(CFileEnum::CompareNames(u"/p.d/a"_qs, u"/p.d/b"_qs), 0);
}

TEST_F(PhotoFolder, FillSortsByNameAndKeepsEqualKeysInFoundOrder)
{
    touchAll({u"A9.jpg"_qs, u"A10.jpg"_qs, u"张三.jpg"_qs, u"b.jpg"_qs, u"B.jpg"_qs});
    CFileEnum list;
    // Five entries need b.jpg and B.jpg to be separate files, so the temporary folder must be on a
    // case-sensitive file system.
    ASSERT_EQ(list.Fill(folder() + u"*.jpg"_qs), 5);
    EXPECT_EQ(namesOf(list), (QStringList{u"张三.jpg"_qs, u"A10.jpg"_qs, u"A9.jpg"_qs, u"B.jpg"_qs, u"b.jpg"_qs}));
}

TEST_F(PhotoFolder, CursorMovesStopAtBothEnds)
{
    touchAll({u"1.jpg"_qs, u"2.jpg"_qs, u"3.jpg"_qs});
    CFileEnum list;
    list.Fill(folder() + u"*.jpg"_qs);

    // From -1 both directions land on the first entry.
    EXPECT_EQ(list.Next(), folder() + u"1.jpg"_qs);
    // Filling again resets the cursor to -1, so Prev and then Current also start with no entry
    // selected.
    list.Fill(folder() + u"*.jpg"_qs);
    EXPECT_EQ(list.Prev(), folder() + u"1.jpg"_qs);
    list.Fill(folder() + u"*.jpg"_qs);
    EXPECT_EQ(list.Current(), folder() + u"1.jpg"_qs);
    EXPECT_EQ(list.Cursor(), 0);

    EXPECT_EQ(list.Prev(), folder() + u"1.jpg"_qs);
    EXPECT_EQ(list.Next(), folder() + u"2.jpg"_qs);
    EXPECT_EQ(list.Next(), folder() + u"3.jpg"_qs);
    EXPECT_EQ(list.Next(), folder() + u"3.jpg"_qs);
    EXPECT_EQ(list.Cursor(), 2);
    EXPECT_EQ(list.Prev(), folder() + u"2.jpg"_qs);
}

TEST_F(PhotoFolder, DeleteCurrentAtTheEnds)
{
    touchAll({u"1.jpg"_qs, u"2.jpg"_qs, u"3.jpg"_qs});
    CFileEnum list;
    list.Fill(folder() + u"*.jpg"_qs);

    EXPECT_FALSE(list.DeleteCurrent()) << "no current entry after Fill";

    list.Next();
    list.Next();
    list.Next(); // on the last entry
    ASSERT_TRUE(list.DeleteCurrent());
    EXPECT_FALSE(QFile::exists(folder() + u"3.jpg"_qs));
    EXPECT_EQ(list.Count(), 2);
    // Index 2 no longer exists after the deletion, so the cursor drops to 1.
    EXPECT_EQ(list.Cursor(), 1) << "moves to the new last entry";

    list.Prev(); // the first entry
    ASSERT_TRUE(list.DeleteCurrent());
    // The index stays 0 while 2.jpg slides into that place.
    EXPECT_EQ(list.Cursor(), 0) << "now on the entry that followed";
    EXPECT_EQ(list.Current(), folder() + u"2.jpg"_qs);

    ASSERT_TRUE(list.DeleteCurrent());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Cursor(), -1);
    EXPECT_FALSE(list.DeleteCurrent());
}

TEST_F(PhotoFolder, DeleteCurrentThatCannotBeDeletedChangesNothing)
{
    touchAll({u"1.jpg"_qs, u"2.jpg"_qs});
    // A folder with a file in it resists both a file delete and a plain rmdir. Its name sorts
    // first, so one Next reaches it.
    QDir(folder()).mkdir(u"0.jpg"_qs);
    QFile(folder() + u"0.jpg/inside"_qs).open(QIODevice::WriteOnly);
    CFileEnum list;
    list.Fill(folder() + u"*.jpg"_qs);
    list.Next(); // "0.jpg", a folder
    EXPECT_FALSE(list.DeleteCurrent());
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Cursor(), 0);

    list.Next(); // "1.jpg", then removed behind the list's back
    // The list does not notice the removal: the failed delete leaves the stale entry and the
    // cursor in place.
    QFile::remove(folder() + u"1.jpg"_qs);
    EXPECT_FALSE(list.DeleteCurrent());
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Cursor(), 1);
}

TEST_F(PhotoFolder, SelectOrAddInsertsInNameOrderAndSelectIsExact)
{
    touchAll({u"a.jpg"_qs, u"c.jpg"_qs});
    CFileEnum list;
    list.Fill(folder() + u"*.jpg"_qs);

    // The return value is the entry count, not the position: 2 entries, with c.jpg at index 1.
    EXPECT_EQ(list.SelectOrAdd(folder() + u"c.jpg"_qs), 2);
    EXPECT_EQ(list.Cursor(), 1) << "an existing path only moves the cursor";

    // b.jpg was never created on disk, yet it is added. It takes index 1 between a.jpg and c.jpg,
    // and the cursor goes to it.
    EXPECT_EQ(list.SelectOrAdd(folder() + u"b.jpg"_qs), 3);
    EXPECT_EQ(list.Cursor(), 1);
    EXPECT_EQ(list.Current(), folder() + u"b.jpg"_qs);

    EXPECT_FALSE(list.Select(folder() + u"A.jpg"_qs)) << "letter case counts";
    EXPECT_EQ(list.Cursor(), 1);
    EXPECT_TRUE(list.Select(folder() + u"a.jpg"_qs));
    EXPECT_EQ(list.Cursor(), 0);
}

TEST_F(PhotoFolder, SortKeepsTheCursorOnItsEntry)
{
    touchAll({u"b.jpg"_qs, u"d.jpg"_qs});
    CFileEnum list;
    list.Fill(folder() + u"*.jpg"_qs);
    list.Next();
    list.Next(); // d
    // Inserting a.jpg shifts d.jpg from index 1 to 2, so d.jpg is selected again by path. Adding
    // c.jpg then moves the cursor to the new entry, ahead of d.jpg.
    list.SelectOrAdd(folder() + u"a.jpg"_qs);
    list.Select(folder() + u"d.jpg"_qs);
    list.SelectOrAdd(folder() + u"c.jpg"_qs);
    EXPECT_EQ(namesOf(list), (QStringList{u"a.jpg"_qs, u"b.jpg"_qs, u"c.jpg"_qs, u"d.jpg"_qs}));
    EXPECT_EQ(list.Current(), folder() + u"c.jpg"_qs);
}
