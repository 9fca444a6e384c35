/*
 * Checks that the demo cuts ID photos out of portraits by the head-crop settings of a program
 * folder, and that it switches head extraction on only where no settings exist. The settings
 * travel through the file headextract.cf: a test writes it, the demo code is given just the
 * folder's path, and the result is read from the finished JPEG or from the file itself. Failures
 * come back as a status whose message names the file at fault.
 */
#include "snapdesk/demo/DemoPhotos.h"

#include "tests/support/ProgramFolder.h"

#include "common/settings/HeadExtractFile.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using testsupport::ProgramFolder;

namespace {

// The demo's photos are ID photos of the size the program folder's head-crop
// settings give, cut from the simulated cameras' portraits.
TEST(DemoPhotos, AreIdPhotosOfTheConfiguredSize)
{
    const struct
    {
        const char* name;
        // Without a value the test writes no settings file, and the photo must come out in the
        // factory size.
        std::optional<common::settings::HeadCropSettings> settings;
        QSize size;
        int dpi;
    } cases[] = {
        {"factory settings", std::nullopt, {248, 330}, 300},
        {"settings of the tools dialog",
         common::settings::HeadCropSettings{0, 1, 0, 1.54f, 1.9f, 0.05f, 2, 358, 441, 350},
         {358, 441},
         350},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the settings file of one case from reaching the next.
        ProgramFolder folder;
        if (c.settings) {
            common::settings::HeadExtractRecord record;
            record.crop = *c.settings;
            ASSERT_TRUE(common::settings::writeHeadExtract(
                folder.filePath(u"headextract.cf"), record, common::settings::HeadExtractForm::Long));
        }
        for (int n = 1; n <= 3; ++n) {
            const QString photo = folder.filePath(QStringLiteral("photo-%1.jpg").arg(n));
            const platform::Status made = snapdesk::demo::makeIdPhoto(
                folder.path(), folder.filePath(QStringLiteral("sim/pictures/portrait-%1.jpg").arg(n)), photo);
            ASSERT_TRUE(made) << made.error().message.toStdString();
            const QImage image(photo, "JPEG");
            EXPECT_EQ(image.size(), c.size);
            // QImage holds the resolution in whole dots per metre, so the way back to dpi needs
            // rounding: 300 dpi is stored as 11811, which gives 299.9994.
            EXPECT_EQ(qRound(image.dotsPerMeterX() * 0.0254), c.dpi);
        }
    }
}

TEST(DemoPhotos, APictureWithoutAHeadOrALibraryIsNamedAndWritesNothing)
{
    ProgramFolder folder;
    // The name ends in .jpg, so the refusal has to come from the content of the file.
    folder.writeFile(u"not-a-picture.jpg", "text");
    const QString photo = folder.filePath(u"photo.jpg");
    const platform::Status noPicture =
        snapdesk::demo::makeIdPhoto(folder.path(), folder.filePath(u"not-a-picture.jpg"), photo);
    ASSERT_FALSE(noPicture);
    EXPECT_TRUE(noPicture.error().message.contains(u"not-a-picture.jpg"));

    // The portrait used here is a good one; only the program folder is empty. The error must
    // therefore name the library, which is looked for in the folder passed in.
    const QTemporaryDir empty;
    const platform::Status noLibrary =
        snapdesk::demo::makeIdPhoto(empty.path(), folder.filePath(u"sim/pictures/portrait-1.jpg"), photo);
    ASSERT_FALSE(noLibrary);
    EXPECT_TRUE(noLibrary.error().message.contains(u"libheadcrop.so"));
    // Both failed calls were given the same target, so this one check covers them both.
    EXPECT_FALSE(folder.exists(u"photo.jpg"));
}

} // namespace

// A first demo crops every shot's head; the operator's own settings stay.
TEST(DemoPhotos, AFirstDemoSwitchesHeadExtractionOnAndKeepsAnOperatorsSettings)
{
    ProgramFolder folder;
    const QString path = folder.filePath(u"headextract.cf");
    ASSERT_TRUE(snapdesk::demo::switchOnHeadExtraction(folder.path()));
    auto written = common::settings::readHeadExtract(path);
    ASSERT_TRUE(written);
    // Comparing with a default record that differs in one field shows that switching on changes
    // nothing else in the crop settings.
    common::settings::HeadExtractRecord expected;
    expected.crop.autoExtract = 1;
    EXPECT_EQ(written->crop, expected.crop);

    common::settings::HeadExtractRecord operators;
    operators.crop.photoWidth = 358;
    ASSERT_TRUE(common::settings::writeHeadExtract(path, operators, common::settings::HeadExtractForm::Short));
    // The raw bytes are compared, not the parsed values, so even rewriting the same settings in
    // another form would be noticed.
    const QByteArray before = folder.readFile(u"headextract.cf");
    ASSERT_TRUE(snapdesk::demo::switchOnHeadExtraction(folder.path()));
    EXPECT_EQ(folder.readFile(u"headextract.cf"), before);
}
