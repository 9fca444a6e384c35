#include "DialogServices.h"
#include "snapdesk/settings/TfrmModiPicName.h"
#include "tests/support/ProgramFolder.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using platform::ui::Answer;
using platform::ui::MessageButtons;
using platform::ui::MessageIcon;
using snapdesk::TfrmModiPicName;
using testsupport::ProgramFolder;

namespace {

// The rename dialog over an empty photo folder, shown as the shooting code
// shows it: name and folder set, then modally.
class RenameDialog : public ::testing::Test
{
protected:
    // Shows the dialog proposing `proposed`; `operate` works it.
    void show(const QString& proposed, std::function<void(TfrmModiPicName&)> operate)
    {
        m_dialog.picName = proposed;
        m_dialog.picFolder = m_photos;
        m_s.dialogs.next([operate](QDialog& dialog) {
            operate(static_cast<TfrmModiPicName&>(dialog));
            return testsupport::resultOf(dialog);
        });
        m_s.dialogs.showModal(m_dialog);
    }

    // Types the name over the proposed one and presses 确定.
    void confirm(const QString& typed)
    {
        show(u"proposed.jpg"_qs, [&typed](TfrmModiPicName& d) {
            d.edtPicName->setText(typed);
            d.btnOK->click();
        });
    }

    ProgramFolder m_folder{ProgramFolder::Contents::Empty};
    const QString m_photos = m_folder.makeFolder(u"xwPhoto") + u"/"_qs;
    testsupport::DialogServices m_s;
    snapdesk::Forms m_forms;
    TfrmModiPicName m_dialog{m_s.services, m_forms};
};

struct NameCase
{
    const char* name;
    const char16_t* typed;
    const char16_t* chosen;
};

class RenameNames : public RenameDialog, public ::testing::WithParamInterface<NameCase>
{
};

} // namespace

TEST_F(RenameDialog, ShowsTheProposedNameAndItsControls)
{
    show(u"0001_2.jpg"_qs, [](TfrmModiPicName& d) {
        EXPECT_EQ(d.windowTitle(), u"修改像片名称"_qs);
        EXPECT_EQ(d.nameLabel->text(), u"像片名称："_qs);
        EXPECT_EQ(d.btnOK->text(), u"确定"_qs);
        EXPECT_EQ(d.btnCancel->text(), u"取消"_qs);
        EXPECT_EQ(d.edtPicName->text(), u"0001_2.jpg"_qs);
        d.btnOK->click();
    });
    EXPECT_TRUE(m_dialog.accepted);
    EXPECT_EQ(m_dialog.picName, u"0001_2.jpg"_qs);
}

// The name keeps its spelling: an identity number's "X" is how the roster
// and the photo store know the person.
TEST_P(RenameNames, ConfirmedNamesAreTrimmedJpegNamesInTheirOwnSpelling)
{
    confirm(QString::fromUtf16(GetParam().typed));
    EXPECT_TRUE(m_dialog.accepted) << m_s.messageTexts().toStdString();
    EXPECT_EQ(m_dialog.picName, QString::fromUtf16(GetParam().chosen));
    EXPECT_EQ(m_dialog.edtPicName->text(), QString::fromUtf16(GetParam().typed).trimmed());
    EXPECT_TRUE(m_s.messages.shown().empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(RenameDialog, RenameNames, ::testing::Values(
    NameCase{"NoExtension",        u"Photo1",     u"Photo1.jpg"},
    NameCase{"IdentityNumber",     u"11010119851231567X_1", u"11010119851231567X_1.jpg"},
    NameCase{"UpperCaseExtension", u"ABC.JPG",    u"ABC.jpg"},
    NameCase{"OtherExtension",     u"a.jpeg",     u"a.jpeg.jpg"},
    NameCase{"OnlyTheExtension",   u".jpg",       u".jpg.jpg"},
    NameCase{"FiveCharacters",     u"a.JPG",      u"a.jpg"},
    NameCase{"Empty",              u"",           u".jpg"},
    NameCase{"Blanks",             u"  id 7  ",   u"id 7.jpg"},
    NameCase{"Chinese",            u"张三.jpg",   u"张三.jpg"}),
    testsupport::RowName());
// clang-format on

struct RefusedName
{
    const char* name;
    const char16_t* typed;
};

class RenameRefused : public RenameDialog, public ::testing::WithParamInterface<RefusedName>
{
};

// A name that would leave the photo folder, or that the GBK settings and the
// photo server cannot carry, is refused and the dialog stays open.
TEST_P(RenameRefused, NamesThatAreNotPlainFileNames)
{
    const QString typed = QString::fromUtf16(GetParam().typed);
    show(u"proposed.jpg"_qs, [&typed](TfrmModiPicName& d) {
        d.edtPicName->setText(typed);
        d.btnOK->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.accepted);
        d.btnCancel->click();
    });
    EXPECT_FALSE(m_dialog.accepted);
    EXPECT_EQ(m_dialog.picName, u"proposed.jpg"_qs);
    ASSERT_EQ(m_s.messages.shown().size(), 1u);
    EXPECT_EQ(m_s.messages.last().caption, u"信息提示"_qs);
    EXPECT_EQ(m_s.messages.last().buttons, MessageButtons::Ok);
    EXPECT_FALSE(m_s.messages.last().text.isEmpty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(RenameDialog, RenameRefused, ::testing::Values(
    RefusedName{"Slash",          u"../etc/passwd"},
    RefusedName{"Backslash",      u"..\\photo"},
    RefusedName{"SubFolder",      u"sub/photo"},
    RefusedName{"Colon",          u"c:photo"},
    RefusedName{"DotDot",         u".."},
    RefusedName{"ControlChar",    u"ph\u0001oto"},
    RefusedName{"NotGbk",         u"photo\U0001F600"}),
    testsupport::RowName());
// clang-format on

TEST_F(RenameDialog, OverwritingAskedAndRefusedKeepsTheDialogOpen)
{
    m_folder.writeFile(u"xwPhoto/photo1.jpg", "jpeg");
    m_s.messages.answerNext(Answer::Cancel);
    show(u"proposed.jpg"_qs, [](TfrmModiPicName& d) {
        d.edtPicName->setText(u"  Photo1 "_qs);
        d.btnOK->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.edtPicName->text(), u"Photo1"_qs);
        EXPECT_EQ(d.picName, u"Photo1.jpg"_qs);
        EXPECT_FALSE(d.accepted);

        // Another name goes through without a question.
        d.edtPicName->setText(u"photo2"_qs);
        d.btnOK->click();
    });
    ASSERT_EQ(m_s.messages.shown().size(), 1u);
    const auto& question = m_s.messages.last();
    EXPECT_EQ(question.caption, u"信息提示"_qs);
    EXPECT_EQ(question.text, m_photos + u"photo1.jpg已存在,确定覆盖?"_qs);
    EXPECT_EQ(question.icon, MessageIcon::Warning);
    EXPECT_EQ(question.buttons, MessageButtons::OkCancel);
    EXPECT_EQ(question.buttonTexts, (QStringList{u"确定"_qs, u"取消"_qs}));
    EXPECT_TRUE(m_dialog.accepted);
    EXPECT_EQ(m_dialog.picName, u"photo2.jpg"_qs);
    EXPECT_EQ(m_folder.readFile(u"xwPhoto/photo1.jpg"), "jpeg");
}

TEST_F(RenameDialog, OverwritingAskedAndConfirmedAccepts)
{
    m_folder.writeFile(u"xwPhoto/photo1.jpg", "jpeg");
    m_s.messages.answerNext(Answer::Ok);
    confirm(u"PHOTO1.jpg"_qs);
    EXPECT_EQ(m_s.messages.shown().size(), 1u);
    EXPECT_TRUE(m_dialog.accepted);
    EXPECT_EQ(m_dialog.picName, u"photo1.jpg"_qs);
}

// Photo names match without regard to letter case: a photo there under
// another spelling is asked about, and confirmed, the dialog returns that
// spelling so that the new photo replaces it rather than standing beside it.
TEST_F(RenameDialog, OverwriteIsAskedWhateverTheLetterCase)
{
    const struct
    {
        const char* name;
        const char16_t* existing;
        const char16_t* typed;
    } cases[] = {
        {"upper-case photo, lower-case name", u"ABC.JPG", u"abc"},
        {"mixed-case photo, upper-case name", u"Abc.jpg", u"ABC.JPG"},
        {"same spelling", u"abc.jpg", u"abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString existing = QString::fromUtf16(c.existing);
        m_folder.writeFile(u"xwPhoto/"_qs + existing, "jpeg");
        m_s.messages.clear();
        m_s.messages.answerNext(Answer::Ok);
        confirm(QString::fromUtf16(c.typed));
        ASSERT_EQ(m_s.messages.shown().size(), 1u);
        EXPECT_EQ(m_s.messages.last().text, m_photos + existing + u"已存在,确定覆盖?"_qs);
        EXPECT_EQ(platform::ui::buttonCaptions(m_s.messages.last()), (QStringList{u"确定"_qs, u"取消"_qs}));
        EXPECT_TRUE(m_dialog.accepted);
        EXPECT_EQ(m_dialog.picName, existing);
        ASSERT_TRUE(QFile::remove(m_photos + existing));
    }
}

TEST_F(RenameDialog, CancelAndTheTitleBarLeaveItNotAccepted)
{
    show(u"a.jpg"_qs, [](TfrmModiPicName& d) { d.btnCancel->click(); });
    EXPECT_FALSE(m_dialog.accepted);
    EXPECT_EQ(m_dialog.result(), QDialog::Rejected);

    // Accepted once, then closed by the title bar the next time.
    confirm(u"b"_qs);
    ASSERT_TRUE(m_dialog.accepted);
    show(u"c.jpg"_qs, [](TfrmModiPicName& d) { d.close(); });
    EXPECT_FALSE(m_dialog.accepted);
    EXPECT_EQ(m_dialog.result(), QDialog::Rejected);
}
