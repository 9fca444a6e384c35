/*
 * Exercises start-up, shutdown, the main window and its tools dialog by building the program's
 * forms over scripted services and simulated camera and card-reader libraries. A test first puts
 * settings files, photos or simulator state in place, then calls start() to build the forms and
 * usually show(), after which the saved settings are expected in the widgets and fields. Work in
 * the tools dialog is scripted through inToolsDialog, which runs a function inside the dialog in
 * place of the operator. Results are read from widgets, the main window's fields, recorded
 * messages and launches, and files in the test's own program folder. The simulators are reached
 * through free functions and outlive a single test, so the fixture resets them before and after
 * each one.
 */
#include "snapdesk/capture/TForm5.h"
#include "snapdesk/capture/TfrmProgress.h"
#include "snapdesk/imaging/TfrmModifyPic.h"
#include "snapdesk/settings/TForm1.h"
#include "snapdesk/settings/TForm4.h"
#include "snapdesk/settings/TPrintSetFrm.h"
#include "snapdesk/settings/TaboutFrm.h"
#include "snapdesk/settings/TfrmDataSum.h"
#include "snapdesk/settings/TfrmModiPicName.h"
#include "snapdesk/shell/AppForms.h"
#include "snapdesk/shell/TloginFrm.h"
#include "snapdesk/shell/TmainFrm.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedLauncher.h"
#include "tests/support/TestData.h"

#include "common/settings/HeadExtractFile.h"
#include "platform/cdsdk/cdsdk.h"
#include "platform/cdsdk/cdsdk_sim.h"
#include "platform/clock/VirtualClock.h"
#include "platform/dynlib/Library.h"
#include "platform/idcardapi/idcardapi_sim.h"
#include "platform/sync/Event.h"
#include "platform/textfile/TextFile.h"
#include "platform/ui/ScriptedDialogRunner.h"
#include "platform/ui/ScriptedFilePrompts.h"
#include "platform/ui/ScriptedMessageService.h"
#include "platform/winmsg/winmsg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

using platform::ui::MessageButtons;
using platform::ui::MessageIcon;
using snapdesk::AppForms;
using snapdesk::TaboutFrm;
using snapdesk::TmainFrm;
using testsupport::ProgramFolder;

namespace {

// The programs started detached, or the documents opened, in order.
QStringList launched(const testsupport::ScriptedLauncher& launcher, testsupport::ScriptedLauncher::Kind kind)
{
    QStringList what;
    for (const auto& call : launcher.calls()) {
        // An opened document is carried as the first argument of its call, not as the program, so
        // the two kinds read different fields. A call without arguments gives an empty string here
        // instead of failing.
        if (call.kind == kind)
            what.append(kind == testsupport::ScriptedLauncher::Kind::Opened ? call.command.arguments.value(0)
                                                                            : call.command.program);
    }
    return what;
}

QStringList startedPrograms(const testsupport::ScriptedLauncher& launcher)
{
    return launched(launcher, testsupport::ScriptedLauncher::Kind::Detached);
}

QStringList openedDocuments(const testsupport::ScriptedLauncher& launcher)
{
    return launched(launcher, testsupport::ScriptedLauncher::Kind::Opened);
}

// A still-capture binding whose graph clearing fails, as a broken capture
// driver makes it fail.
class FailingStillCap final : public snapdesk::CStillCap
{
public:
    void ClearGraphs() override { throw std::runtime_error("capture graph"); }
};

// A fresh program folder with the simulated PowerShot camera, scripted
// services, and the forms built as the program builds them.
class MainWindow : public ::testing::Test
{
protected:
    // Start status, reader number and call counts live in the simulators, not in the fixture.
    // Without the reset a test that counts Syn_FindReader calls, for instance, would also count
    // those of an earlier test.
    void SetUp() override
    {
        CdSdkSim_Reset();
        SynSim_Reset();
    }

    void TearDown() override
    {
        // The forms go first, while the camera SDK is still up and the scripted services still
        // exist. Finishing the SDK before the window is destroyed would pull it away from a window
        // that may still hold an open camera.
        m_app.reset();
        CdSdk_FinishSdk();
        CdSdkSim_Reset();
        SynSim_Reset();
    }

    // Kept out of SetUp so that a test can write its files and set the simulators before the forms
    // are built. A test may call it again after resetting m_app, to act as a second run of the
    // program over the same folder.
    void start(std::unique_ptr<snapdesk::CStillCap> stillCap = nullptr)
    {
        m_app = std::make_unique<AppForms>(m_services, std::move(stillCap));
    }

    // Valid only between start() and the reset of m_app. A reference taken earlier dangles once
    // the forms are rebuilt, so tests that restart fetch it again.
    TmainFrm& main() { return *m_app->forms().mainFrm; }
    TaboutFrm& about() { return *m_app->forms().aboutFrm; }

    // The camera settings file with the photo folder and naming mode given.
    void writeCameraSettings(const QString& folder, const QString& naming = u"按数据库"_qs)
    {
        // The positions mirror the file the tools dialog saves: 13 filler lines at indexes 0 to
        // 12, the folder at 13, the naming mode at 14, fillers at 15 to 18, the original-photo
        // switch at 19 and a blank line at 20, 21 lines in all.
        QStringList lines;
        for (int i = 0; i < 13; ++i)
            lines.append(u"[k%1]"_qs.arg(i));
        lines << u"[目标文件夹]"_qs + folder << u"[命名方式]"_qs + naming;
        for (int i = 15; i < 19; ++i)
            lines.append(u"[k%1]"_qs.arg(i));
        lines << u"[保存原始图片]是"_qs << u" "_qs;
        m_folder.writeGbkLines(u"dispPic/xwcam.ini", lines);
    }

    QString photoFolder(const QString& name)
    {
        // The returned path ends in a slash, the form in which the tests compare it with the
        // list's folder and the dialog's edit field. The upper-case extension of c.JPG is
        // deliberate: tests that expect three photos fail if the listing is case-sensitive. The
        // content is not a real image.
        const QString folder = m_folder.makeFolder(name) + QLatin1Char('/');
        for (const char* photo : {"b.jpg", "a.jpg", "c.JPG"})
            m_folder.writeFile(name + QLatin1Char('/') + QLatin1String(photo), "jpeg");
        return folder;
    }

    // Opens the tools dialog from the main window, letting `operate` act in it.
    void inToolsDialog(std::function<void(TaboutFrm&)> operate)
    {
        // The script is queued before the click, because the dialog runs during the click and the
        // runner must already know what to do. The click returns after the dialog has closed, so
        // callers may capture locals by reference and check results on the next line. The cast
        // holds only while the tools dialog is the next dialog to be run.
        m_dialogs.next([operate](QDialog& dialog) {
            operate(static_cast<TaboutFrm&>(dialog));
            return int(QDialog::Accepted);
        });
        main().ToolButton4->click();
    }

    // Joins the recorded messages into one line for failure output, so a failed check on the last
    // message also shows what came before it.
    QString messageTexts() const
    {
        QStringList texts;
        for (const auto& m : m_messages.shown())
            texts.append(m.text);
        return texts.join(u" | "_qs);
    }

    // Declaration order matters here. m_services is built from the five scripted services and so
    // must follow them, and m_app comes last so that it is destroyed before the services and the
    // program folder it works with.
    ProgramFolder m_folder{ProgramFolder::Contents::Empty};
    platform::ui::ScriptedMessageService m_messages;
    platform::ui::ScriptedDialogRunner m_dialogs;
    platform::ui::ScriptedFilePrompts m_files;
    testsupport::ScriptedLauncher m_launcher;
    platform::clock::VirtualClock m_clock;
    snapdesk::Services m_services{m_messages, m_dialogs, m_files, m_launcher, m_clock};
    std::unique_ptr<AppForms> m_app;
};

} // namespace

TEST_F(MainWindow, StartUpCreatesEveryFormAndTheMembersStartClear)
{
    start();
    const snapdesk::Forms& f = m_app->forms();
    const std::pair<QObject*, const char16_t*> forms[] = {
        {f.mainFrm, u"mainFrm"},
        {f.aboutFrm, u"aboutFrm"},
        {static_cast<QObject*>(f.Form1), u"Form1"},
        {static_cast<QObject*>(f.Form4), u"Form4"},
        {static_cast<QObject*>(f.Form5), u"Form5"},
        {static_cast<QObject*>(f.frmProgress), u"frmProgress"},
        {f.frmModifyPic, u"frmModifyPic"},
        {static_cast<QObject*>(f.PrintSetFrm), u"PrintSetFrm"},
        {static_cast<QObject*>(f.frmModiPicName), u"frmModiPicName"},
        {static_cast<QObject*>(f.frmDataSum), u"frmDataSum"},
        {f.loginFrm, u"loginFrm"},
    };
    // ASSERT rather than EXPECT: a null form ends the test here with its name, before the lines
    // below dereference the pointers.
    for (const auto& [form, name] : forms) {
        ASSERT_NE(form, nullptr) << QString::fromUtf16(name).toStdString();
    }
    EXPECT_EQ(f.mainFrm->objectName(), u"mainFrm"_qs);
    EXPECT_EQ(f.loginFrm->objectName(), u"loginFrm"_qs);

    TmainFrm& m = main();
    EXPECT_EQ(m.windowTitle(), u"澈珂证照拍摄录入系统"_qs);
    EXPECT_EQ(m.exeDir, m_folder.path() + u"/"_qs);
    EXPECT_EQ(m.exeDirNoSlash, m_folder.path());
    EXPECT_EQ(m.photoList.Count(), 0);
    // A cursor of -1 means that no photo has been reached yet; the first Next() moves it to 0.
    EXPECT_EQ(m.photoList.Cursor(), -1);
    EXPECT_EQ(m.rosterFromDataLink, 0);
    EXPECT_EQ(m.loadAllData, 1);
    EXPECT_EQ(m.cameraKind, 0);
    EXPECT_EQ(m.cdsdkCamera, 0u);
    EXPECT_EQ(m.viewfinderOn, 0);
    EXPECT_EQ(m.loggedIn, 0);
    EXPECT_EQ(m.limitPhotoSize, 0);
    EXPECT_EQ(m.HeadCropSettings, common::settings::HeadCropSettings{}) << "all zero until first shown";
    ASSERT_TRUE(m.captureEvent);
    EXPECT_FALSE(m.captureEvent->isSet());
    EXPECT_TRUE(m.previewLock.has_value());
    EXPECT_EQ(m.btnStart->text(), u"连接相机"_qs);
    EXPECT_TRUE(CdSdkSim_IsStarted());
    EXPECT_TRUE(m_messages.shown().empty());
    EXPECT_TRUE(startedPrograms(m_launcher).isEmpty()) << "a missing helper is not started and not reported";
    // With no camera settings file, the target folder falls back to xwPhoto below the program
    // folder.
    EXPECT_EQ(about().Edit1->text(), m.exeDir + u"xwPhoto/"_qs);
}

TEST_F(MainWindow, StartsTheHelperProgramWhenItIsThere)
{
    m_folder.writeFile(u"RurEdezu", "#!/bin/sh\n");
    QFile::setPermissions(m_folder.filePath(u"RurEdezu"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    start();
    // Comparing the whole list checks both that the helper is started once and that it is started
    // by its full path in the program folder.
    EXPECT_EQ(startedPrograms(m_launcher), QStringList{m_folder.filePath(u"RurEdezu")});
}

TEST_F(MainWindow, SdkStartFailureSaysFailAndTheWindowStillShows)
{
    // Has to be set before start(), since the SDK is started while the forms are being built. The
    // failure must cost exactly one message and must not keep the window from showing.
    CdSdkSim_SetStartStatus(0x0005);
    start();
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last().text, u"fail"_qs);
    main().show();
    EXPECT_TRUE(main().isVisible());
}

TEST_F(MainWindow, F1OpensTheHelpAndF11MinimisesAndRestores)
{
    start();
    main().show();
    const QString page = m_folder.path() + u"/help/pictarohelp.html"_qs;
    m_folder.writeFile(u"help/pictarohelp.html", "<html></html>");
    // The launcher records a call even when it is told to fail, which is why the page still
    // appears among the opened documents below while the operator also gets a message.
    m_launcher.setFailure(u"no desktop handler for the help page"_qs);
    // The keys arrive as the hot-key message, as other threads would send it.
    WinMsg_SendMessage(main().Handle(), snapdesk::WM_HOTKEY, snapdesk::HotKeyHelp, 0);
    EXPECT_EQ(openedDocuments(m_launcher), QStringList{page});
    ASSERT_EQ(m_messages.shown().size(), 1u) << "the operator hears that the help did not open";
    EXPECT_TRUE(m_messages.last().text.startsWith(u"系统帮助没有打开"_qs));
    EXPECT_TRUE(m_messages.last().text.endsWith(page));

    QFile::remove(page);
    // With the page deleted, F1 still goes to the launcher, which makes this the second recorded
    // call, but the failure is no longer shown. The message count therefore stays at 1 from the
    // first press.
    WinMsg_SendMessage(main().Handle(), snapdesk::WM_HOTKEY, snapdesk::HotKeyHelp, 0);
    EXPECT_EQ(m_messages.shown().size(), 1u) << "a help page that was not installed is not reported";

    // One key toggles: the first message minimises the window, the second brings it back.
    WinMsg_SendMessage(main().Handle(), snapdesk::WM_HOTKEY, snapdesk::HotKeyMinimise, 0);
    EXPECT_TRUE(main().isMinimized());
    WinMsg_SendMessage(main().Handle(), snapdesk::WM_HOTKEY, snapdesk::HotKeyMinimise, 0);
    EXPECT_FALSE(main().isMinimized());

    WinMsg_SendMessage(main().Handle(), snapdesk::WM_HOTKEY, 4099, 0);
    // The two calls are the two F1 presses above; F11 and the unknown number 4099 must add none.
    EXPECT_EQ(openedDocuments(m_launcher).size(), 2) << "other hot keys do nothing";
}

TEST_F(MainWindow, F1IsAnApplicationShortcut)
{
    start();
    main().show();
    // Qt matches application shortcuts only while one of the application's windows is active, and
    // a test window does not become active by itself.
    QApplication::setActiveWindow(&main());
    // Qt offers a key as a shortcut override before it delivers the press, so both events are sent
    // in that order. Exactly one opened document is expected: acting on both events would open the
    // help twice. The page itself is absent, which does not matter to the count.
    QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(&main(), &press);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(&main(), &key);
    EXPECT_EQ(openedDocuments(m_launcher).size(), 1);
}

TEST_F(MainWindow, StartUpListsTheTargetFolderAndTakesTheSettings)
{
    const QString folder = photoFolder(u"photos"_qs);
    writeCameraSettings(folder, u"手工命名"_qs);
    // Stands for an earlier run's transfer settings, and the picture below for a shot it left
    // behind. The first must come back in the dialog, the second must be gone once the window has
    // been shown.
    m_folder.writeFile(u"xwip.ini", "[handnaming]\r\nopen=1\r\nip=10.1.1.1\r\nport=9080\r\n");
    m_folder.writeFile(u"_temp_shotoriginal_pic.jpg", "old shot");
    start();
    main().show();
    EXPECT_EQ(main().photoList.Count(), 3);
    EXPECT_EQ(main().photoList.Folder(), folder);
    // The list is filled but the cursor is still before its first photo, so there is nothing to go
    // back to and something to go forward to.
    EXPECT_FALSE(main().btnPrev->isEnabled());
    EXPECT_TRUE(main().btnNext->isEnabled());
    EXPECT_EQ(about().Edit1->text(), folder);
    EXPECT_TRUE(about().rbHandName->isChecked());
    EXPECT_EQ(main().lbNameStyle->text(), u"手工命名"_qs);
    EXPECT_TRUE(about().cbOpenCss->isChecked());
    EXPECT_TRUE(main().lblCode->isHidden());
    EXPECT_EQ(about().sEdtIP->text(), u"10.1.1.1"_qs);
    EXPECT_TRUE(about().isSaveOriginPic->isChecked());
    EXPECT_FALSE(m_folder.exists(u"_temp_shotoriginal_pic.jpg"));
    // No headextract.cf was written, so showing the window replaces the all-zero record with the
    // defaults.
    EXPECT_EQ(main().HeadCropSettings, common::settings::HeadCropSettings::defaults());
    EXPECT_EQ(about().edtDelayTime->text(), u"2"_qs);
}

TEST_F(MainWindow, ChangingTheTargetFolderRefillsTheListAndClearsThePhoto)
{
    const QString first = photoFolder(u"first"_qs);
    writeCameraSettings(first);
    start();
    main().show();
    // Two steps take the cursor from -1 to 1. Moving the list directly bypasses the navigation
    // buttons, hence the explicit update. ShowPhoto sets the name label without moving the cursor,
    // so the label and the cursor can be checked separately.
    main().photoList.Next();
    main().photoList.Next();
    main().UpdatePhotoNavButtons();
    main().ShowPhoto(first + u"a.jpg"_qs);
    ASSERT_EQ(main().lbPicName->text(), u"a.jpg"_qs);

    // Unchanged: list and cursor stay.
    inToolsDialog([](TaboutFrm&) {});
    EXPECT_EQ(main().photoList.Cursor(), 1);
    EXPECT_EQ(main().lbPicName->text(), u"a.jpg"_qs);

    const QString second = m_folder.makeFolder(u"second"_qs) + QLatin1Char('/');
    m_folder.writeFile(u"second/z.jpg", "jpeg");
    // Save is not pressed: closing the dialog is enough to apply a new folder. The refill puts the
    // cursor back to -1 and clears the photo name, so that the window does not go on naming a
    // photo from the old folder.
    inToolsDialog([&](TaboutFrm& dialog) { dialog.Edit1->setText(second); });
    EXPECT_EQ(main().photoList.Folder(), second);
    EXPECT_EQ(main().photoList.Count(), 1);
    EXPECT_EQ(main().photoList.Cursor(), -1);
    EXPECT_TRUE(main().lbPicName->text().isEmpty());
    EXPECT_FALSE(main().btnPrev->isEnabled());
    EXPECT_TRUE(main().btnNext->isEnabled());
}

TEST_F(MainWindow, ToolsDialogLendsTheHeadCropRecordAndSetsTheNamingLabel)
{
    start();
    main().show();
    // Set after show(), because the first show fills this record and would overwrite the value.
    // The width must be visible inside the dialog, and the height set there must be back in the
    // main window once the dialog has closed.
    main().HeadCropSettings.photoWidth = 358;
    inToolsDialog([](TaboutFrm& dialog) {
        EXPECT_EQ(dialog.headCropSettings.photoWidth, 358);
        dialog.headCropSettings.photoHeight = 441;
        dialog.rbAuto->setChecked(true);
        dialog.cbOpenDBData->setChecked(false);
    });
    EXPECT_EQ(main().HeadCropSettings.photoHeight, 441);
    EXPECT_EQ(main().loadAllData, 0);
    EXPECT_EQ(main().lbNameStyle->text(), u"自动命名"_qs);
    EXPECT_FALSE(main().cbImageStoreField->isEnabled());
}

// Every general setting of the tools dialog through its files and back into
// a freshly started program.
TEST_F(MainWindow, ToolsDialogSettingsRoundTripThroughTheirFiles)
{
    m_folder.makeFolder(u"dispPic");
    start();
    main().show();
    // Saving goes by the caption of this button, so changing the text is enough to stand for a
    // connected camera.
    main().btnStart->setText(u"断开相机"_qs); // a webcam counts as a connected camera
    const QString folder = photoFolder(u"saved"_qs);
    inToolsDialog([&](TaboutFrm& d) {
        d.Edit1->setText(folder);
        d.rbHandName->setChecked(true);
        d.rbMp->setChecked(true);
        d.edtJpgQuality->setText(u"85"_qs);
        d.cbOpenCss->setChecked(true);
        d.sEdtIP->setText(u"192.168.0.9"_qs);
        d.sEdtPort->setText(u"9081"_qs);
        d.isSaveOriginPic->setChecked(true);
        d.cbSimpleMode->setChecked(true);
        d.cbOpenDBData->setChecked(false);
        d.cbTransparent->setChecked(true);
        d.cbMultiPic->setChecked(true);
        d.cbAutoMove->setChecked(true);
        d.edtDelayTime->setText(u"26"_qs);
        d.cbSynIDCard->setChecked(true);
        d.cbSize->setCurrentIndex(1);
        // Saves while the dialog is still open, after the fields above have been filled. The files
        // are therefore written from the widgets, before closing applies anything.
        d.suiButton1->click();
    });
    EXPECT_EQ(main().lblState->text(), u"设置保存成功"_qs);
    const auto lines = platform::textfile::readLines(m_folder.filePath(u"dispPic/xwcam.ini"));
    ASSERT_TRUE(lines.ok());
    EXPECT_EQ(lines->size(), 21);
    // The expected indexes follow the layout of writeCameraSettings: the storage place from rbMp
    // is at 12, right before the folder at 13 and the naming mode at 14.
    EXPECT_EQ(lines->at(12), u"[图象保存位置]先内存卡"_qs);
    EXPECT_EQ(lines->at(13), u"[目标文件夹]"_qs + folder);
    EXPECT_EQ(lines->at(14), u"[命名方式]手工命名"_qs);
    EXPECT_EQ(lines->at(16), u"[JPG品质]85"_qs);
    // The main window keeps the file's text in a memo, and the two must match line for line after
    // a save.
    EXPECT_EQ(main().inimemo->toPlainText().split(QLatin1Char('\n')), *lines);

    // The old forms are destroyed before new ones are built, so values seen below can only have
    // come from the files. Assigning to m_dialogs clears its script but keeps the same object,
    // which m_services was built with.
    m_app.reset();
    m_dialogs = {};
    start();
    main().show();
    TaboutFrm& d = about();
    EXPECT_EQ(d.Edit1->text(), folder);
    EXPECT_TRUE(d.rbHandName->isChecked());
    EXPECT_TRUE(d.cbOpenCss->isChecked());
    EXPECT_EQ(d.sEdtIP->text(), u"192.168.0.9"_qs);
    EXPECT_EQ(d.sEdtPort->text(), u"9081"_qs);
    EXPECT_TRUE(d.isSaveOriginPic->isChecked());
    EXPECT_TRUE(d.cbSimpleMode->isChecked());
    EXPECT_FALSE(d.cbOpenDBData->isChecked());
    EXPECT_EQ(main().loadAllData, 0);
    // Some settings are held twice, in a dialog control and in a main window field the program
    // works from. Both must agree after loading.
    EXPECT_EQ(main().simpleMode, 1);
    EXPECT_TRUE(d.cbTransparent->isChecked());
    EXPECT_TRUE(d.cbMultiPic->isChecked());
    EXPECT_TRUE(d.cbAutoMove->isChecked());
    EXPECT_EQ(d.edtDelayTime->text(), u"26"_qs);
    EXPECT_TRUE(d.cbSynIDCard->isChecked());
    EXPECT_EQ(main().cropPresetName, u"一寸照"_qs);
    EXPECT_EQ(main().photoList.Count(), 3);
}

TEST_F(MainWindow, SavingWithoutACameraKeepsTheCameraFileAndRefusesBadDelays)
{
    start();
    main().show();
    // Text that is no number is refused just like zero. The delay is checked before anything is
    // written, so neither file appears.
    inToolsDialog([](TaboutFrm& d) {
        d.edtDelayTime->setText(u"abc"_qs);
        d.suiButton1->click();
    });
    EXPECT_EQ(m_messages.last().text, u"延时时间必须大于0!!"_qs);
    EXPECT_EQ(m_messages.last().caption, u"提示框"_qs);
    EXPECT_FALSE(m_folder.exists(u"headextract.cf"));
    EXPECT_FALSE(m_folder.exists(u"xwip.ini"));

    // With a valid delay but no connected camera, the save goes only part of the way: the
    // head-crop and transfer files are written, then the camera file is refused with a message.
    inToolsDialog([](TaboutFrm& d) {
        d.edtDelayTime->setText(u"3"_qs);
        d.suiButton1->click();
    });
    EXPECT_EQ(m_messages.last().text, u"请先连接相机!!"_qs);
    EXPECT_TRUE(m_folder.exists(u"headextract.cf"));
    EXPECT_TRUE(m_folder.exists(u"xwip.ini"));
    EXPECT_FALSE(m_folder.exists(u"dispPic/xwcam.ini"));

    // Now only the delay stands in the way, which shows that a delay of 0 holds back the camera
    // file too.
    main().btnStart->setText(u"断开相机"_qs);
    inToolsDialog([](TaboutFrm& d) {
        d.edtDelayTime->setText(u"0"_qs);
        d.suiButton1->click();
    });
    EXPECT_EQ(m_messages.last().text, u"延时时间必须大于0!!"_qs);
    EXPECT_FALSE(m_folder.exists(u"dispPic/xwcam.ini"));
    EXPECT_NE(main().lblState->text(), u"设置保存成功"_qs);
}

TEST_F(MainWindow, AFileThatCannotBeWrittenIsReportedNotAnnounced)
{
    // A directory cannot be opened for writing as a file, whatever rights the test runs with.
    // Removing write permission would not fail for an administrator.
    m_folder.makeFolder(u"dispPic/xwcam.ini"); // a folder where the file belongs
    start();
    main().show();
    main().btnStart->setText(u"断开相机"_qs);
    inToolsDialog([](TaboutFrm& d) { d.suiButton1->click(); });
    ASSERT_FALSE(m_messages.shown().empty());
    EXPECT_TRUE(m_messages.last().text.startsWith(u"设置保存失败"_qs)) << messageTexts().toStdString();
    EXPECT_TRUE(m_messages.last().text.contains(u"xwcam.ini"_qs));
    EXPECT_NE(main().lblState->text(), u"设置保存成功"_qs);
}

TEST_F(MainWindow, TextGbkCannotHoldIsRefusedWhenSaving)
{
    m_folder.makeFolder(u"dispPic");
    start();
    main().show();
    main().btnStart->setText(u"断开相机"_qs);
    inToolsDialog([](TaboutFrm& d) {
        // The settings file is GBK text, and GBK has no code for this character. The save must be
        // refused before the file is created, because a replacement character would quietly store
        // a different folder.
        d.Edit1->setText(u"/photos/\U0001F600/"_qs);
        d.suiButton1->click();
    });
    EXPECT_TRUE(m_messages.last().text.startsWith(u"设置保存失败"_qs)) << messageTexts().toStdString();
    EXPECT_FALSE(m_folder.exists(u"dispPic/xwcam.ini"));
    EXPECT_NE(main().lblState->text(), u"设置保存成功"_qs);
}

TEST_F(MainWindow, SavingWithAnEosCameraWritesTheSaveToLine)
{
    m_folder.makeFolder(u"dispPic");
    start();
    main().show();
    main().btnStart->setText(u"断开相机"_qs);
    // Kind 2 adds one line to the file: 22 lines instead of 21, with SaveTo at index 20 and the
    // closing blank line pushed to 21.
    main().cameraKind = 2;
    inToolsDialog([](TaboutFrm& d) {
        d.rbMp->setChecked(true);
        d.suiButton1->click();
    });
    const auto lines = platform::textfile::readLines(m_folder.filePath(u"dispPic/xwcam.ini"));
    ASSERT_TRUE(lines.ok());
    ASSERT_EQ(lines->size(), 22);
    EXPECT_EQ(lines->at(20), u"[SaveTo]3"_qs);
    EXPECT_EQ(lines->at(21), u" "_qs);
}

TEST_F(MainWindow, NamingTransferAndReaderInterlocks)
{
    start();
    main().show();
    TaboutFrm& d = about();
    // Set before the box is checked, because checking it looks for a reader at once.
    SynSim_SetReader(1001);

    // One click runs a chain: roster entry switches card reading on, which finds the reader,
    // stores its port, starts the polling timer and shows the identity labels. A single
    // Syn_FindReader call shows that the chain runs once.
    d.cbAutoInDB->setChecked(true);
    EXPECT_TRUE(d.cbSynIDCard->isChecked()) << "data into the roster switches card reading on";
    EXPECT_EQ(SynSim_CallCount("Syn_FindReader"), 1u);
    EXPECT_EQ(SynSim_CallCount("Syn_GetCOMBaud"), 0u) << "a USB reader has no baud rate";
    EXPECT_EQ(main().idReaderPort, 1001);
    EXPECT_TRUE(main().TmrID->isActive());
    EXPECT_FALSE(main().LblShowID->isHidden());
    for (QLabel* l : main().identityLabels)
        EXPECT_FALSE(l->isHidden()) << l->objectName().toStdString();

    // Automatic naming rules out roster entry, so the box is cleared as well as disabled, and the
    // identity labels are hidden again.
    d.rbAuto->setChecked(true);
    EXPECT_FALSE(d.cbAutoInDB->isChecked());
    EXPECT_FALSE(d.cbAutoInDB->isEnabled());
    EXPECT_TRUE(d.suiRadioGroup3->isEnabled());
    EXPECT_FALSE(d.rgDBAuto->isEnabled());
    for (QLabel* l : main().identityLabels)
        EXPECT_TRUE(l->isHidden()) << l->objectName().toStdString();

    // Roster entry depends on two settings. Naming by database would allow it, but the open
    // transfer holds it disabled; clearing the transfer alone then enables it. The transfer label
    // and the name label take turns on the window.
    d.cbOpenCss->setChecked(true);
    d.rbDb->setChecked(true);
    EXPECT_FALSE(d.cbAutoInDB->isEnabled()) << "the transfer keeps it off";
    EXPECT_FALSE(main().LblCSSinfo->isHidden());
    EXPECT_TRUE(main().lblName->isHidden());
    d.cbOpenCss->setChecked(false);
    EXPECT_TRUE(d.cbAutoInDB->isEnabled());
    EXPECT_FALSE(main().lblName->isHidden());

    // Switching card reading off stops the timer and sets the port back from 1001 to 0.
    d.cbSynIDCard->setChecked(false);
    EXPECT_FALSE(main().TmrID->isActive());
    EXPECT_TRUE(main().LblShowID->isHidden());
    EXPECT_EQ(main().idReaderPort, 0);
}

// One row holds the digit count and start number as typed, then the number expected. Both inputs
// are text because the dialog has to cope with spaces and non-numbers.
struct AutoNameCase
{
    const char16_t* digits;
    const char16_t* start;
    const char16_t* number;
};

class AutoNaming : public MainWindow, public ::testing::WithParamInterface<AutoNameCase>
{
};

TEST_P(AutoNaming, ClosingComposesTheNextNumber)
{
    start();
    main().show();
    const AutoNameCase& c = GetParam();
    // The script only fills in the fields and presses no button, so the number must be composed by
    // closing the dialog.
    inToolsDialog([&](TaboutFrm& d) {
        d.rbAuto->setChecked(true);
        d.suiEdit1->setText(u"XW"_qs);
        d.suiEdit2->setText(QString::fromUtf16(c.digits));
        d.suiEdit3->setText(QString::fromUtf16(c.start));
    });
    EXPECT_EQ(about().autoNamePrefix, u"XW"_qs);
    EXPECT_EQ(about().autoNameNumber, QString::fromUtf16(c.number));
}

// With 5 digits, 12 becomes 00012, and " 7 " loses its spaces and becomes 00007. A start longer
// than the count, 123456 for 3 digits, is kept whole rather than cut. A digit count that is no
// number, x, leaves 12 without padding. The cases are named by index because test names may not
// contain arbitrary text.
INSTANTIATE_TEST_SUITE_P(Cases,
                         AutoNaming,
                         ::testing::Values(AutoNameCase{u"5", u"12", u"00012"},
                                           AutoNameCase{u"5", u" 7 ", u"00007"},
                                           AutoNameCase{u"3", u"123456", u"123456"},
                                           AutoNameCase{u"x", u"12", u"12"}),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

TEST_F(MainWindow, ConfirmDialogAsksWithTwoButtons)
{
    start();
    // The answer is queued first, since the message box asks for it during the call.
    m_messages.answerNext(platform::ui::Answer::Cancel);
    main().ShowConfirmDialog(u"提示"_qs, u"像片大小调整失败"_qs);
    ASSERT_EQ(m_messages.shown().size(), 1u);
    const auto& box = m_messages.last();
    EXPECT_EQ(box.caption, u"提示"_qs);
    EXPECT_EQ(box.text, u"像片大小调整失败"_qs);
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    EXPECT_EQ(box.buttons, MessageButtons::OkCancel);
    EXPECT_EQ(box.buttonTexts, (QStringList{u"确定"_qs, u"取消"_qs}));
}

TEST_F(MainWindow, ClosingWithoutACameraDeletesTheTemporariesEvenWhenClearingFails)
{
    start(std::make_unique<FailingStillCap>());
    main().show();
    // Written after show(), which already deletes leftovers from an earlier run; written sooner,
    // the files would be gone before closing was tested. The exception thrown by ClearGraphs must
    // neither keep the window open nor skip the deletion.
    m_folder.writeFile(u"_temp_shotoriginal_pic.jpg", "shot");
    m_folder.writeFile(u"_temp_headextract_pic.jpg", "crop");
    main().ToolButton5->click();
    EXPECT_FALSE(main().isVisible());
    EXPECT_FALSE(m_folder.exists(u"_temp_shotoriginal_pic.jpg"));
    EXPECT_FALSE(m_folder.exists(u"_temp_headextract_pic.jpg"));
}

TEST_F(MainWindow, ClosingWithoutACameraEndsHotKeysLockAndTemporaries)
{
    start();
    main().show();
    m_folder.writeFile(u"_temp_headextract_pic.jpg", "crop");
    main().close();
    // close() ends the window's work but m_app still owns the object, so its fields can be read
    // here. The lock and the event must be given up at closing, not only when the window is
    // destroyed.
    EXPECT_FALSE(main().previewLock.has_value());
    EXPECT_FALSE(main().captureEvent);
    EXPECT_FALSE(m_folder.exists(u"_temp_headextract_pic.jpg"));
}

namespace {

// Starting the viewfinder takes a frame callback. This one drops the frames, as the test looks
// only at whether the viewfinder runs.
uint32_t ignoreFrame(const void*, uint32_t, uint32_t, uintptr_t)
{
    return 0;
}

} // namespace

TEST_F(MainWindow, ClosingWithAPowerShotStopsTheViewfinderAndClosesTheCamera)
{
    start();
    main().show();
    // Connected as the connect command leaves a PowerShot camera.
    CdSdkHandle listing = 0;
    // The order follows the SDK's states: find a source, open it, enter release control, then
    // start the viewfinder. ASSERT stops the test at the first failed step, since the later ones
    // need the handle from it.
    ASSERT_EQ(CdSdk_EnumSourceStart(1, &listing), CDSDK_OK);
    CdSdkSourceRecord source{};
    ASSERT_EQ(CdSdk_EnumSourceNext(listing, &source), CDSDK_OK);
    CdSdk_EnumSourceEnd(listing);
    ASSERT_EQ(CdSdk_OpenSource(&source, &main().cdsdkCamera), CDSDK_OK);
    ASSERT_EQ(CdSdk_EnterReleaseControl(main().cdsdkCamera, nullptr, 0), CDSDK_OK);
    ASSERT_EQ(CdSdk_StartViewfinder(main().cdsdkCamera, 1, ignoreFrame, 0), CDSDK_OK);
    // The camera was opened without the window's connect command, so the fields and caption that
    // closing goes by are set by hand.
    main().viewfinderOn = 1;
    main().powerShotChosen = 1;
    main().btnStart->setText(u"断开相机"_qs);
    m_folder.writeFile(u"_temp_shotoriginal_pic.jpg", "shot");

    // Closing has to undo the three states opened above, and the simulator is asked about each
    // separately. The window's own handle, flag and caption must follow, or it would still count
    // as connected.
    main().close();
    EXPECT_FALSE(CdSdkSim_ViewfinderRunning());
    EXPECT_FALSE(CdSdkSim_InReleaseControl());
    EXPECT_FALSE(CdSdkSim_IsOpen());
    EXPECT_EQ(main().cdsdkCamera, 0u);
    EXPECT_EQ(main().viewfinderOn, 0);
    EXPECT_EQ(main().btnStart->text(), u"连接相机"_qs);
    EXPECT_FALSE(m_folder.exists(u"_temp_shotoriginal_pic.jpg")) << "every way out deletes the temporaries";
    EXPECT_FALSE(main().previewLock.has_value());
}

TEST_F(MainWindow, FeatureSwitchesShowTheOptionalButtons)
{
    // The file mixes switches on and off so that shown and hidden buttons are both covered. For
    // the size limits, 40 is taken as it stands and abc, being no number, reads as 0.
    m_folder.writeFile(u"xwpicrd.ini",
                       "[setting]\r\nopengp=0\r\nopenfinger=1\r\nisformsheet=1\r\nissetUploadPicSize=1\r\n"
                       "toSize=40\r\nfromSize=abc\r\n");
    start();
    main().show();
    EXPECT_TRUE(main().btnScan->isHidden());
    EXPECT_FALSE(main().btnFinger->isHidden());
    EXPECT_EQ(main().btnShot->x(), 215);
    EXPECT_FALSE(main().btn1->isHidden());
    EXPECT_TRUE(main().btn2->isHidden());
    EXPECT_EQ(main().limitPhotoSize, 1);
    EXPECT_EQ(main().fromSizeKB, 0);
    EXPECT_EQ(main().toSizeKB, 40);
}

TEST_F(MainWindow, ShortHeadCropRecordWithSimpleModeAndCardReading)
{
    // The same record is written in both file forms. Its values differ from the start-up ones,
    // with simple mode 1 instead of 0 and loadAllData 0 instead of 1, so a field that was not read
    // back stands out.
    common::settings::HeadExtractRecord record;
    record.crop = common::settings::HeadCropSettings::defaults();
    record.crop.photoWidth = 358;
    record.idCardReading = 1;
    record.simpleMode = 1;
    record.loadAllData = 0;
    ASSERT_TRUE(
        writeHeadExtract(m_folder.filePath(u"headextract.cf"), record, common::settings::HeadExtractForm::Long).ok());
    start();
    // Set after start() but before show(), which is when the saved card-reading switch takes
    // effect and the reader is looked for.
    SynSim_SetReader(3);
    main().show();
    EXPECT_EQ(main().HeadCropSettings.photoWidth, 358);
    EXPECT_EQ(SynSim_CallCount("Syn_FindReader"), 2u) << "the check box's probe and the start-up's own";
    EXPECT_EQ(SynSim_CallCount("Syn_GetCOMBaud"), 2u) << "a serial reader is asked for its baud rate";
    EXPECT_EQ(main().idReaderPort, 3);
    EXPECT_TRUE(main().TmrID->isActive());
    EXPECT_EQ(main().simpleMode, 1);
    EXPECT_EQ(main().loadAllData, 0);
    EXPECT_TRUE(main().ToolButton1->isHidden());
    EXPECT_FALSE(main().cbTableName->isEnabled());
    EXPECT_TRUE(main().suiButton1->isHidden());
    EXPECT_EQ(main().PhotoOptimizeSettings[6], 0xFF8080) << "photo-editor defaults without its file";

    m_app.reset();
    // The short form does not carry the card-reading, simple-mode and load-all switches. Although
    // the record still holds them, the restarted program must come up with its own starting
    // values.
    ASSERT_TRUE(
        writeHeadExtract(m_folder.filePath(u"headextract.cf"), record, common::settings::HeadExtractForm::Short).ok());
    start();
    main().show();
    EXPECT_EQ(main().simpleMode, 0);
    EXPECT_EQ(main().loadAllData, 1);
    EXPECT_FALSE(about().cbSynIDCard->isChecked());
    EXPECT_FALSE(main().ToolButton1->isHidden());
}

TEST_F(MainWindow, CameraSettingsAreReadByKeyFromEitherFile)
{
    writeCameraSettings(u"/photos/"_qs, u"自动命名"_qs);
    m_folder.writeGbkLines(u"dispPic/xwdefaultcam.ini", {u"[命名方式]手工命名"_qs, u" "_qs});
    start();
    EXPECT_EQ(about().ReadCameraSetting(u"命名方式"_qs, 0), u"自动命名"_qs);
    EXPECT_EQ(about().ReadCameraSetting(u"命名方式"_qs, 1), u"手工命名"_qs);
    EXPECT_EQ(about().ReadCameraSetting(u"SaveTo"_qs, 0), QString());
}

TEST_F(MainWindow, ATargetFolderWrittenOnWindowsIsListedWithSlashes)
{
    photoFolder(u"win"_qs);
    // Mixes the separators on purpose: slashes from the test folder's path, backslashes around the
    // last part. Without the conversion the folder would not be found where file names may contain
    // backslashes, and the list would stay empty.
    writeCameraSettings(m_folder.path() + u"\\win\\"_qs);
    start();
    main().show();
    EXPECT_EQ(about().Edit1->text(), m_folder.path() + u"/win/"_qs);
    EXPECT_EQ(main().photoList.Count(), 3);
}

// The EOS camera library runs a worker of its own: closing releases it, so
// that no thread of it outlives the program's objects.
TEST_F(MainWindow, ClosingWithAnEosCameraReleasesItsLibrary)
{
    // The libraries are loaded from the program folder, which is a fresh one here, so they must be
    // copied in before anything loads them.
    for (const QString& name : {u"libShutterLink.so"_qs, u"libeossdk.so"_qs}) {
        ASSERT_TRUE(QFile::copy(testsupport::appTemplateDir() + u"/"_qs + name, m_folder.filePath(name)))
            << name.toStdString();
    }
    start();
    main().show();
    // Both results are kept until the test ends, because the function pointers below lead into
    // these libraries and initialized() is called again after the window has closed.
    auto shutterLink = platform::dynlib::Library::loadFromProgramDir(u"libShutterLink.so");
    auto eos = platform::dynlib::Library::loadFromProgramDir(u"libeossdk.so");
    ASSERT_TRUE(shutterLink.ok() && eos.ok());
    int (*init)(HWND, UINT) = nullptr;
    void (*setPresent)(int) = nullptr;
    int (*initialized)() = nullptr;
    ASSERT_TRUE(shutterLink->resolve({{"ShutterLink_Init", &init}}).isEmpty());
    ASSERT_TRUE(eos->resolve({{"EosSim_SetPresent", &setPresent}, {"EosSim_Initialized", &initialized}}).isEmpty());
    // The simulated camera is made present before the library is initialised. The check on
    // initialized() then proves that the library was really running, so the 0 after closing is a
    // change and not its starting state.
    setPresent(1);
    ASSERT_EQ(init(main().Handle(), snapdesk::WM_CAMERA_PROPERTY), 0);
    ASSERT_EQ(initialized(), 1);
    // The library was initialised behind the window's back, so the camera kind and caption are set
    // by hand for closing to take the EOS path.
    main().cameraKind = 2;
    main().btnStart->setText(u"断开相机"_qs);
    m_folder.writeFile(u"_temp_headextract_pic.jpg", "crop");

    main().close();
    EXPECT_EQ(initialized(), 0);
    EXPECT_EQ(main().btnStart->text(), u"连接相机"_qs);
    EXPECT_FALSE(m_folder.exists(u"_temp_headextract_pic.jpg"));
}
