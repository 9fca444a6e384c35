/*
 * Checks how the file name of a photo is made, saved and later turned back into the key of a
 * person. A typed name receives an extension, a numbered proposal avoids what the folder holds,
 * automatic numbers are padded and advanced, and the key functions strip again what naming added.
 * The saving test covers the step between: refused names write nothing, while an accepted name
 * replaces the older photo. The tests share no state, and those that need files work in a
 * temporary folder of their own.
 */
#include "snapdesk/core/PhotoNaming.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The extension counts only in lower case and only with something before it. So "A01.JPG" becomes
// "A01.JPG.jpg", and ".jpg" becomes ".jpg.jpg". An empty name is not refused here, it gives
// ".jpg".
TEST(PhotoNaming, ManualNamesGetTheirExtensionUnlessTheyCarryItExactly)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"12345", u"12345.jpg"},
        {u"a.jpg", u"a.jpg"},
        {u".jpg", u".jpg.jpg"},
        {u"A01.JPG", u"A01.JPG.jpg"},
        {u"", u".jpg"},
        {u"张三", u"张三.jpg"},
    };
    for (const auto& [typed, file] : cases)
        EXPECT_EQ(snapdesk::ManualPhotoFileName(QString::fromUtf16(typed)), QString::fromUtf16(file))
            << QString::fromUtf16(typed).toStdString();
}

TEST(PhotoNaming, TheNumberedProposalSkipsTheNamesTheFolderHolds)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u"/"_qs;
    EXPECT_EQ(snapdesk::NumberedPhotoProposal(folder, u"A01"_qs), u"A01.jpg"_qs);
    // A photo copied from Windows as ".JPG" is the same name.
    for (const char16_t* name : {u"A01.JPG", u"A01_1.jpg"})
        QFile(folder + QString::fromUtf16(name)).open(QIODevice::WriteOnly);
    // "A01.JPG" takes the plain name and "A01_1.jpg" the first number, so 2 is the first free one.
    // On a case-sensitive file system a simple check for "A01.jpg" would miss the first of them.
    EXPECT_EQ(snapdesk::NumberedPhotoProposal(folder, u"A01"_qs), u"A01_2.jpg"_qs);
}

TEST(PhotoNaming, AutomaticNumbersArePaddedAndAdvancedOnlyFromWholeNumbers)
{
    struct Case
    {
        const char16_t* start;
        const char16_t* digits;
        const char16_t* number; // nullptr: refused
        const char16_t* next;   // nullptr: refused
    };
    // The digits are a minimum width: "0099" with 3 keeps its four characters. Advancing drops the
    // padding, so "0099" is followed by "100". A bad width refuses the number but not the next
    // start, which doesn't depend on it.
    const Case cases[] = {
        {u"1", u"5", u"00001", u"2"},
        {u"7", u"5", u"00007", u"8"},
        {u" 123 ", u"2", u"123", u"124"},
        {u"0099", u"3", u"0099", u"100"},
        {u"12a", u"5", nullptr, nullptr},
        {u"", u"5", nullptr, nullptr},
        {u"-3", u"5", nullptr, nullptr},
        {u"1", u"five", nullptr, u"2"},
    };
    for (const Case& c : cases) {
        const QString start = QString::fromUtf16(c.start);
        const auto number = snapdesk::AutoPhotoNumber(start, QString::fromUtf16(c.digits));
        const auto next = snapdesk::NextStartNumber(start);
        // These are ASSERTs because the branches below dereference the result or read its error,
        // according to what the table expects.
        ASSERT_EQ(number.ok(), c.number != nullptr) << start.toStdString();
        ASSERT_EQ(next.ok(), c.next != nullptr) << start.toStdString();
        if (c.number) {
            EXPECT_EQ(*number, QString::fromUtf16(c.number));
        } else {
            EXPECT_TRUE(number.error().message.contains(u"不是整数"_qs));
        }
        if (c.next) {
            EXPECT_EQ(*next, QString::fromUtf16(c.next));
        }
    }
}

TEST(PhotoNaming, OnlyPlainNamesGbkCanHoldAreSavedAndAnOlderPhotoStaysUntilReplaced)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u"/"_qs;
    // The subfolder has to exist, so that "sub/x.jpg" is refused for its name and not because its
    // folder is missing.
    QDir().mkdir(folder + u"sub"_qs);
    const QByteArray photo("new photo");
    for (const char16_t* name : {u"../x.jpg", u"sub/x.jpg", u"a:b.jpg", u"", u"😀.jpg", u"a\\b.jpg"}) {
        const auto saved = snapdesk::SavePhotoFile(photo, folder, QString::fromUtf16(name));
        EXPECT_FALSE(saved.ok()) << QString::fromUtf16(name).toStdString();
        if (!saved.ok()) {
            EXPECT_FALSE(saved.error().message.isEmpty());
        }
    }
    // A failed save must also leave no empty or partial file behind, neither in the folder nor in
    // the existing subfolder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QDir(folder + u"sub"_qs).entryList(QDir::Files), QStringList());

    QFile old(folder + u"张三.jpg"_qs);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old photo");
    old.close();
    ASSERT_TRUE(snapdesk::SavePhotoFile(photo, folder, u"张三.jpg"_qs).ok());
    QFile saved(folder + u"张三.jpg"_qs);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), photo);
    // The exact list also shows that replacing the photo left no temporary or backup file beside
    // it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{u"张三.jpg"_qs});

    // A folder that cannot be written keeps nothing and says so.
    EXPECT_FALSE(snapdesk::SavePhotoFile(photo, folder + u"missing/"_qs, u"a.jpg"_qs).ok());
}

// Only the last dot of the last path part starts an extension: the dot in the folder "q.d" is
// ignored, and "a.b.jpg" keeps its first dot.
TEST(PhotoNaming, ThePersonKeyIsTheFileNameWithoutItsExtension)
{
    EXPECT_EQ(snapdesk::PhotoKeyOf(u"/p/q/A01.jpg"_qs), u"A01"_qs);
    EXPECT_EQ(snapdesk::PhotoKeyOf(u"/p/q.d/A01"_qs), u"A01"_qs);
    EXPECT_EQ(snapdesk::PhotoKeyOf(u"a.b.jpg"_qs), u"a.b"_qs);
}

// A numbered photo of the many-photos road belongs to the key without its
// number, looked up after the photo's own key.
TEST(PhotoNaming, APhotosOwnerIsItsKeyThenTheKeyWithoutItsNumber)
{
    // A number is cut only if digits alone follow the last underscore and something stands before
    // it. "A_B_12" loses one part and gives "A_B", while "A_", "_3" and "A_1b" yield just their
    // own key. The order of the keys matters, as the comparison is of whole lists.
    const struct
    {
        const char16_t* path;
        QStringList keys;
    } cases[] = {
        {u"/p/A01.jpg", {u"A01"_qs}},
        {u"/p/11010119851231567X_1.jpg", {u"11010119851231567X_1"_qs, u"11010119851231567X"_qs}},
        {u"A_B_12.jpg", {u"A_B_12"_qs, u"A_B"_qs}},
        {u"A_.jpg", {u"A_"_qs}},
        {u"_3.jpg", {u"_3"_qs}},
        {u"A_1b.jpg", {u"A_1b"_qs}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(snapdesk::PhotoOwnerKeys(QString::fromUtf16(c.path)), c.keys)
            << QString::fromUtf16(c.path).toStdString();
}

} // namespace
