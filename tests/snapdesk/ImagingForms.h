#pragma once

#include "snapdesk/settings/TaboutFrm.h"
#include "snapdesk/shell/AppForms.h"
#include "snapdesk/shell/TmainFrm.h"
#include "tests/snapdesk/settings/DialogServices.h"
#include "tests/support/ProgramFolder.h"

#include "platform/cdsdk/cdsdk.h"
#include "platform/cdsdk/cdsdk_sim.h"
#include "platform/jpgvsbmp/ImageCodec.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testsupport {

// The program's forms built as the program builds them, in a fresh program
// folder that holds the two image libraries; photos go to its folder "photos",
// which the tools dialog names as the photo folder. Every box and dialog is
// answered from the test's script.
class ImagingForms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CdSdkSim_Reset();
        m_folder.copyFromBuild(u"libjpgvsbmp.so");
        m_folder.copyFromBuild(u"libreplacebk.so");
        ASSERT_FALSE(HasFailure());
        m_app = std::make_unique<snapdesk::AppForms>(m_s.services);
        m_photos = m_folder.makeFolder(u"photos") + QStringLiteral("/");
        about().Edit1->setText(m_photos);
    }

    void TearDown() override
    {
        m_app.reset();
        CdSdk_FinishSdk();
        CdSdkSim_Reset();
    }

    snapdesk::TmainFrm& main() { return *m_app->forms().mainFrm; }
    snapdesk::TaboutFrm& about() { return *m_app->forms().aboutFrm; }

    // A picture file decoded by the image library's own reader.
    static platform::jpgvsbmp::Bmp24 decode(const QString& path)
    {
        platform::jpgvsbmp::Bmp24 image;
        std::string error;
        EXPECT_TRUE(platform::jpgvsbmp::readPicture(path.toUtf8().constData(), image, error)) << error;
        return image;
    }

    ProgramFolder m_folder{ProgramFolder::Contents::Empty};
    DialogServices m_s;
    std::unique_ptr<snapdesk::AppForms> m_app;
    QString m_photos;
};

} // namespace testsupport
