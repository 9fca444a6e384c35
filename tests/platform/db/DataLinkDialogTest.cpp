/*
 * Drives DataLinkDialog as a user would, typing into its fields and clicking its buttons, and then
 * reads the .udl file it wrote. SetUp supplies an empty link file and an empty database, fill
 * enters the ODBC settings, and a scripted message service records the messages for checking. The
 * two tests cover a link that works with its password saved, and one that fails with the password
 * held back.
 */
#include "platform/db/DataLinkDialog.h"

#include "TempFolder.h"

#include "platform/db/UdlFile.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace platform::db;

namespace {

class DataLinkDialogTest : public dbtest::TempFolder
{
protected:
    void SetUp() override
    {
        m_udl = path("xwdata.udl");
        writeFile(m_udl, QByteArray()); // the empty template the program copies first
        m_database = path("roster.mdb");
        writeFile(m_database, QByteArray());
    }

    void fill(DataLinkDialog& dialog, const QString& source, const QString& password, bool save)
    {
        // Selects by the provider's stored data, so the test doesn't depend on the label or
        // position in the list.
        dialog.providerCombo()->setCurrentIndex(dialog.providerCombo()->findData(QStringLiteral("MSDASQL.1")));
        // keyClicks types into whatever the field already holds. Only this field is cleared, so
        // fill expects a dialog whose user and password are still empty.
        dialog.dataSourceEdit()->clear();
        QTest::keyClicks(dialog.dataSourceEdit(), source);
        QTest::keyClicks(dialog.userEdit(), QStringLiteral("clerk"));
        QTest::keyClicks(dialog.passwordEdit(), password);
        dialog.savePasswordCheck()->setChecked(save);
    }

    QString m_udl;
    QString m_database;
    platform::ui::ScriptedMessageService m_messages;
};

} // namespace

TEST_F(DataLinkDialogTest, TestsTheLinkAndWritesTheFile)
{
    DataLinkDialog dialog(m_udl, m_messages);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("数据链接属性"));
    fill(dialog, QStringLiteral("DRIVER={SQLite3};DATABASE=%1").arg(m_database), QStringLiteral("pw9"), true);

    QTest::mouseClick(dialog.testButton(), Qt::LeftButton);
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().text, QStringLiteral("测试连接成功。"));

    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const auto init = udl::read(m_udl);
    ASSERT_TRUE(init.ok()) << init.error().message.toStdString();
    EXPECT_TRUE(init->contains(QStringLiteral("Provider=MSDASQL.1")));
    EXPECT_TRUE(init->contains(QStringLiteral("Password=pw9")));
    EXPECT_TRUE(init->contains(QStringLiteral("User ID=clerk")));
    EXPECT_FALSE(QFileInfo(m_udl).permissions() & (QFile::ReadGroup | QFile::ReadOther)) << "credentials: owner only";

    // Opening the file again shows what it holds.
    DataLinkDialog again(m_udl, m_messages);
    // A second dialog on the same path shows that the values come from the file and not from the
    // first dialog's widgets.
    EXPECT_EQ(again.dataSourceEdit()->text(), QStringLiteral("DRIVER={SQLite3};DATABASE=%1").arg(m_database));
    EXPECT_EQ(again.userEdit()->text(), QStringLiteral("clerk"));
    EXPECT_TRUE(again.savePasswordCheck()->isChecked());
}

TEST_F(DataLinkDialogTest, KeepsThePasswordOutUnlessAllowedAndReportsFailures)
{
    DataLinkDialog dialog(m_udl, m_messages);
    fill(dialog, QStringLiteral("no_such_dsn_anywhere"), QStringLiteral("secret7"), false);
    QTest::mouseClick(dialog.testButton(), Qt::LeftButton);
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_TRUE(m_messages.last().text.startsWith(QStringLiteral("测试连接失败")));
    EXPECT_FALSE(m_messages.last().text.contains(QStringLiteral("secret7")));

    // A failed test doesn't block OK: the link is still written, only without the password.
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    const auto init = udl::read(m_udl);
    ASSERT_TRUE(init.ok());
    EXPECT_FALSE(init->contains(QStringLiteral("secret7")));
    EXPECT_TRUE(init->contains(QStringLiteral("Data Source=no_such_dsn_anywhere")));
}
