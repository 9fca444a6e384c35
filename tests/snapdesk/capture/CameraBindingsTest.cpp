/*
 * Checks the three camera bindings against a program folder that holds every library, none, or one
 * partial library under three names. Each test sets up its folder first and binds afterwards. The
 * two Api objects stay unbound until they are told to bind, while CStillCap has already tried to
 * load by the time its constructor returns. The tests then ask which entries are bound and call
 * through the bindings, since an entry that is absent must answer 0 and leave the caller's
 * variables alone.
 */
#include "snapdesk/capture/CStillCap.h"
#include "snapdesk/capture/LenscapApi.h"
#include "snapdesk/capture/ShutterLinkApi.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestData.h"

#include "platform/dynlib/Library.h"

#include <QFile>

#include <gtest/gtest.h>

#include <array>

using snapdesk::CStillCap;
using snapdesk::LenscapApi;
using snapdesk::ShutterLinkApi;
using testsupport::ProgramFolder;

namespace {

// clang-format off
const char* const ShutterLinkNames[] = {
    "ShutterLink_Init", "ShutterLink_Release", "ShutterLink_StartEVF", "ShutterLink_StopEVF",
    "ShutterLink_DrawEVF", "ShutterLink_TakPicture", "ShutterLink_GetAEMode", "ShutterLink_GetAEModeDesc",
    "ShutterLink_SetAEMode", "ShutterLink_GetAv", "ShutterLink_GetAvDesc", "ShutterLink_SetAv",
    "ShutterLink_GetTv", "ShutterLink_GetTvDesc", "ShutterLink_SetTv", "ShutterLink_GetImageQuality",
    "ShutterLink_GetImageQualityDesc", "ShutterLink_SetImageQuality", "ShutterLink_GetISO", "ShutterLink_GetISODesc",
    "ShutterLink_SetISO", "ShutterLink_GetExposureComp", "ShutterLink_GetExposureCompDesc",
    "ShutterLink_SetExposureComp", "ShutterLinkp_EvfAFOn", "ShutterLink_GetWB", "ShutterLink_GetWBDesc",
    "ShutterLink_SetWB", "ShutterLink_GetPictureStyle", "ShutterLink_GetPictureStyleDesc",
    "ShutterLink_SetPictureStyle", "ShutterLinkp_FlashOn", "ShutterLink_GetEvfAFMode", "ShutterLink_GetEvfAFModeDesc",
    "ShutterLink_SetEvfAFMode", "ShutterLink_GetSaveTo", "ShutterLink_SetSaveTo"};
const char* const LenscapNames[] = {
    "KD_CheckCam", "KD_LoadCamSetting", "KD_ApplyCamSetting", "KD_Zoom", "KD_CaptureAFrame",
    "KD_SetImageResolution", "KD_SetImageCompression", "KD_SetFlashMode", "KD_SetFocusMode", "KD_SetISO",
    "KD_SetExp", "KD_SetWB", "KD_GetZoomPos", "KD_GetResolution", "KD_GetFlashMode", "KD_GetFocusMode",
    "KD_GetISO", "KD_GetWB", "KD_GetExp", "KD_GetAE"};
// clang-format on

void copyIntoFolder(const ProgramFolder& folder, const QString& from, const QString& name)
{
    // QFile::copy refuses to overwrite, so the folder must not hold the name yet. A failed
    // assertion leaves only this helper; the test itself runs on and stops at its own bind checks.
    ASSERT_TRUE(QFile::copy(from, folder.filePath(name))) << name.toStdString();
}

} // namespace

TEST(CameraBindings, TheProgramFolderLibrariesBindEveryEntry)
{
    // Declared first so that it exists before the bindings look for their libraries and, as locals
    // are destroyed in reverse order, outlives them.
    ProgramFolder folder;
    ShutterLinkApi shutterLink;
    LenscapApi lenscap;
    ASSERT_TRUE(shutterLink.bind());
    ASSERT_TRUE(lenscap.bind());
    CStillCap stillCap;
    EXPECT_TRUE(stillCap.isLoaded());

    // The loop below can only check names that are listed, so the fixed count catches one dropped
    // from the table.
    EXPECT_EQ(std::size(ShutterLinkNames), 37u);
    for (const char* name : ShutterLinkNames)
        EXPECT_TRUE(shutterLink.isBound(name)) << name;
    EXPECT_EQ(std::size(LenscapNames), 20u);
    for (const char* name : LenscapNames)
        EXPECT_TRUE(lenscap.isBound(name)) << name;
    // A name outside the table must answer false, which shows that isBound does not simply agree
    // to everything.
    EXPECT_FALSE(shutterLink.isBound("ShutterLink_GetSaveToDesc")) << "the save-to property has no list";

    // Calls reach the libraries: no EOS camera is open, so reads fail.
    int value = -1;
    char text[16] = {};
    // A bound call that fails answers 0, just as an unbound one does, so these zeros mean
    // something only after the isBound loops above.
    EXPECT_EQ(shutterLink.GetAv(&value, text, sizeof text), 0);
    EXPECT_EQ(shutterLink.GetProperty(1, &value, text, sizeof text), 0);
    EXPECT_EQ(lenscap.KD_GetZoomPos(), 0) << "nothing loaded yet";
}

TEST(CameraBindings, WithoutTheLibrariesEveryCallDoesNothingAndAnswersZero)
{
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    ShutterLinkApi shutterLink;
    LenscapApi lenscap;
    // The free functions report a missing library by returning false, and the objects stay usable
    // for the calls below.
    EXPECT_FALSE(snapdesk::BindShutterLink(shutterLink));
    EXPECT_FALSE(snapdesk::BindLenscap(lenscap));
    CStillCap stillCap;
    EXPECT_FALSE(stillCap.isLoaded());

    EXPECT_FALSE(shutterLink.isBound("ShutterLink_Init"));
    EXPECT_FALSE(lenscap.isBound("KD_CheckCam"));
    EXPECT_EQ(shutterLink.Init(nullptr, 0x8003), 0);
    shutterLink.Release();
    shutterLink.SetSaveTo(2);
    PropertyDescEntry entries[2]{};
    // Starts at 5 rather than 0, so that a call which cleared the count would be noticed; the 9s
    // below serve the same purpose.
    int count = 5;
    EXPECT_EQ(shutterLink.GetAvDesc(2, entries, &count), 0);
    EXPECT_EQ(count, 5) << "nothing written";
    int mainMode = 9;
    int second = 9;
    lenscap.KD_GetFlashMode(&mainMode, &second);
    EXPECT_EQ(mainMode, 9);
    EXPECT_EQ(lenscap.KD_CheckCam(), 0);
    EXPECT_EQ(lenscap.KD_CaptureAFrame(nullptr, "/nowhere.jpg"), 0);

    // GetDevices is given no count, so the array has room for the largest number of devices.
    CStillCap::DeviceName names[STILLCAP_MAX_DEVICES]{};
    EXPECT_EQ(stillCap.GetDevices(names), 0) << "no webcam is listed";
    GraphSetup setup{};
    EXPECT_EQ(stillCap.InitGraph(&setup), 0);
    EXPECT_EQ(stillCap.Run(), 0);
}

// A library that has some of the names: those work, the rest stay null.
TEST(CameraBindings, ALibraryWithSomeNamesBindsThoseOnly)
{
    ProgramFolder folder(ProgramFolder::Contents::Empty);
    const QString partial = QStringLiteral(XW_PARTIAL_CAMERA_LIBRARY);
    // One library is copied under all three names, so each binding finds its file but only some of
    // its entries in it.
    for (const QString& name : {u"libShutterLink.so"_qs, u"liblenscap.so"_qs, u"libstillcap.so"_qs})
        copyIntoFolder(folder, partial, name);

    ShutterLinkApi shutterLink;
    LenscapApi lenscap;
    ASSERT_TRUE(shutterLink.bind());
    ASSERT_TRUE(lenscap.bind());
    CStillCap stillCap;
    ASSERT_TRUE(stillCap.isLoaded());

    EXPECT_TRUE(shutterLink.isBound("ShutterLink_Init"));
    EXPECT_FALSE(shutterLink.isBound("ShutterLink_Release"));
    EXPECT_EQ(shutterLink.Init(nullptr, 0x8003), 3) << "arguments passed on unchanged";
    // Release is not bound here, so this call must return quietly instead of jumping through a
    // null pointer.
    shutterLink.Release();
    shutterLink.StopEVF();
    int value = 0;
    char text[8] = {};
    EXPECT_EQ(shutterLink.GetProperty(1, &value, text, sizeof text), 1);
    EXPECT_EQ(value, 0x30);
    EXPECT_STREQ(text, "5.6");
    // Property 1 has just been read with success, yet this getter answers 0: one working property
    // does not imply the others.
    EXPECT_EQ(shutterLink.GetTv(&value, text, sizeof text), 0);
    EXPECT_EQ(shutterLink.GetProperty(10, &value, text, sizeof text), 0) << "no property 10";

    EXPECT_TRUE(lenscap.isBound("KD_CheckCam"));
    EXPECT_FALSE(lenscap.isBound("KD_GetZoomPos"));
    EXPECT_EQ(lenscap.KD_CheckCam(), 7);
    // The answer is twice the argument, 21 giving 42, so both the value passed in and the result
    // are seen to cross the binding.
    EXPECT_EQ(lenscap.KD_Zoom(21), 42);
    EXPECT_EQ(lenscap.KD_GetZoomPos(), 0);

    CStillCap::DeviceName names[STILLCAP_MAX_DEVICES]{};
    EXPECT_EQ(stillCap.GetDevices(names), 1);
    EXPECT_STREQ(names[0], "Partial Cam");
    // The name is the one just listed and the answer is still 0, so listing a device does not mean
    // it can be chosen.
    EXPECT_EQ(stillCap.ChooseDevices("Partial Cam"), 0);
}
