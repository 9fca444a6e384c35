/*
 * Checks what the main window does to a photo after it is taken: FitJpegSize re-encodes the file
 * until its size lies in a window of kilobytes, and MakeTransparentCopy keeps the original, writes
 * a PNG with a new background and rewrites the photo. Both work from state set beforehand, such as
 * the tools dialog's quality, checkbox and photo folder and the window's own fields, so each test
 * sets these before the call. Results are mostly compared byte by byte with files read earlier or
 * with reference encodings made through a separate binding of the conversion library. A failed
 * call must leave the photo's bytes alone.
 */
#include "snapdesk/imaging/JpgVSbmpBinding.h"
#include "snapdesk/imaging/TfrmModifyPic.h"
#include "snapdesk/settings/TaboutFrm.h"
#include "snapdesk/shell/TmainFrm.h"
#include "tests/platform/headcrop/Portraits.h"
#include "tests/platform/jpgvsbmp/ImagingTestSupport.h"
#include "tests/snapdesk/ImagingForms.h"
#include "tests/support/TestData.h"

#include "platform/jpgvsbmp/ImageCodec.h"
#include "platform/paths/Paths.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using snapdesk::TmainFrm;
namespace bmp = platform::jpgvsbmp;

namespace {

// Size in units of 1024 bytes with the fraction kept, so that callers can round a lower bound down
// and an upper bound up.
double kb(const QByteArray& bytes)
{
    return static_cast<double>(bytes.size()) / 1024.0;
}

// Whether two pixels are alike within what JPEG coding changes.
bool near(std::array<uint8_t, 3> a, std::array<uint8_t, 3> b, int tolerance = 16)
{
    // Each channel is judged alone: at the default tolerance a difference of 16 still passes,
    // while 17 in a single channel fails the pixel.
    for (int i = 0; i < 3; ++i) {
        if (std::abs(int(a[i]) - int(b[i])) > tolerance)
            return false;
    }
    return true;
}

// The main window built as the program builds it, with the two image
// libraries and the photo folder "photos".
class PhotoFinish : public testsupport::ImagingForms
{
protected:
    // A fatal assertion in the base SetUp only returns from that function, so it is checked here
    // before the forms are touched. The quality of 70 is the starting point for the fitting tests
    // that set none themselves: shrinking then tries 60 first, growing 80.
    void SetUp() override
    {
        ImagingForms::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        about().edtJpgQuality->setText(u"70"_qs);
        ASSERT_TRUE(m_convert.bind(m_folder.path()));
        ASSERT_TRUE(m_scratch.isValid());
    }

    // A portrait on a plain backdrop, saved as a JPEG of the given quality.
    QString writePortrait(const QString& path, int quality)
    {
        portraits::PortraitSpec spec;
        spec.width = 480;
        spec.height = 640;
        spec.faceShare = 0.35;
        m_portrait = portraits::makePortrait(portraits::samplePortrait(), spec);
        std::string error;
        EXPECT_TRUE(
            bmp::encodeJpeg(path.toUtf8().constData(), imagingtest::fromQImage(m_portrait.image), quality, 72, error))
            << error;
        return path;
    }

    // Each call overwrites the same A01.jpg, so tests that loop start every round with a fresh
    // photo.
    QString writePhoto(int quality) { return writePortrait(m_photos + u"A01.jpg"_qs, quality); }

    // The photo decoded once and encoded at a quality by the library itself.
    QByteArray encodedAt(const QString& photo, int quality)
    {
        const QString decoded = m_scratch.filePath(u"reference.bmp"_qs);
        const QString encoded = m_scratch.filePath(u"reference.jpg"_qs);
        EXPECT_TRUE(m_convert.jpgToBmp(photo, decoded)) << m_convert.lastError().toStdString();
        EXPECT_TRUE(m_convert.bmpToJpg(decoded, encoded, quality)) << m_convert.lastError().toStdString();
        return imagingtest::readFile(encoded);
    }

    // Switches fitting on and names the photo through the window's fields, since FitJpegSize
    // itself takes only the two bounds in KB.
    bool fit(const QString& photo, int fromKB, int toKB)
    {
        main().limitPhotoSize = 1;
        main().shotFilePath = photo;
        return main().FitJpegSize(fromKB, toKB);
    }

    // The background settings as the photo editor's controls hold them:
    // replacement colour, strong or weak.
    void setBackground(uint32_t colour, bool strong)
    {
        common::settings::PhotoOptimizeRecord record = common::settings::photoOptimizeDefaults();
        record[common::settings::OptReplaceColour] = static_cast<int32_t>(colour);
        record[common::settings::OptStrongReplace] = strong ? 1 : 0;
        record[common::settings::OptSimilarity] = 50;
        record[common::settings::OptEdgeShrink] = 0;
        record[common::settings::OptFeatherRadius] = 0;
        m_app->forms().frmModifyPic->loadOptimizeSettings(record);
    }

    portraits::Portrait m_portrait;
    snapdesk::imaging::JpgVSbmpBinding m_convert;
    QTemporaryDir m_scratch;
};

// ---- Size fitting ----

TEST_F(PhotoFinish, FittingOffTouchesNothing)
{
    const QString photo = writePhoto(95);
    const QByteArray before = imagingtest::readFile(photo);
    const QString work = platform::paths::freshWorkFile(u"tempBmpOut.bmp").value();
    main().limitPhotoSize = 0;
    main().shotFilePath = photo;
    // The photo is far below 1000 KB, as its raw pixels already take only 900 (480 x 640 x 3
    // bytes). Success here can therefore only come from the switch being off.
    EXPECT_TRUE(main().FitJpegSize(1000, 2000));
    EXPECT_EQ(imagingtest::readFile(photo), before);
    EXPECT_FALSE(QFile::exists(work));
}

TEST_F(PhotoFinish, APhotoInsideTheWindowIsNotEncodedAgain)
{
    const QString photo = writePhoto(70);
    const QByteArray before = imagingtest::readFile(photo);
    // Bounds around the present size: a photo of 40.6 KB gets the window 39 to 41.
    EXPECT_TRUE(fit(photo, int(kb(before)) - 1, int(kb(before)) + 1));
    EXPECT_EQ(imagingtest::readFile(photo), before);
    // The decoded picture is written all the same, in the private work
    // folder: not in the program folder nor the current directory.
    EXPECT_TRUE(QFile::exists(platform::paths::join(platform::paths::workDir().value(), u"tempBmpOut.bmp")));
    EXPECT_FALSE(m_folder.exists(u"tempBmpOut.bmp"));
    EXPECT_FALSE(QFile::exists(u"tempBmpOut.bmp"_qs));
}

// Every encoding starts from the photo decoded once, in steps of ten from the
// tools dialog's quality.
TEST_F(PhotoFinish, ATooBigPhotoShrinksUntilItFits)
{
    const QString photo = writePhoto(95);
    const QByteArray at60 = encodedAt(photo, 60);
    const QByteArray at50 = encodedAt(photo, 50);
    // The second step down from 70 is the goal: if quality 50 gives 31.2 KB the bound is 32, and
    // quality 60 must still be above that.
    const int toKB = int(std::ceil(kb(at50)));
    ASSERT_GT(kb(at60), toKB) << "the first encoding must not fit yet";
    ASSERT_GT(kb(imagingtest::readFile(photo)), toKB);

    EXPECT_TRUE(fit(photo, 1, toKB));
    // Equal bytes also show that the second encoding did not start from the first one's output,
    // which would have added its losses.
    EXPECT_EQ(imagingtest::readFile(photo), at50);
}

TEST_F(PhotoFinish, ATooSmallPhotoGrowsFromTheDialogsQuality)
{
    struct Case
    {
        const char16_t* qualityText;
        int reachedQuality; // the library takes qualities above 100 as 100
    };
    // From 70 the first step up is 80. From 100 it would be 110, which the library treats as 100.
    // The last text ends in the letter O, so it is not a number, and the photo is still expected
    // to end at quality 100.
    const Case cases[] = {{u"70", 80}, {u"100", 100}, {u"7O", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.qualityText).toStdString());
        const QString photo = writePhoto(20);
        const QByteArray expected = encodedAt(photo, c.reachedQuality);
        // Rounded down, so the expected encoding itself lies inside: 58.7 KB gives a lower bound
        // of 58.
        const int fromKB = int(kb(expected));
        ASSERT_LT(kb(imagingtest::readFile(photo)), fromKB);
        about().edtJpgQuality->setText(QString::fromUtf16(c.qualityText));

        // The upper bound is far out of reach, which leaves the lower one alone to steer the
        // fitting.
        EXPECT_TRUE(fit(photo, fromKB, 10000));
        EXPECT_EQ(imagingtest::readFile(photo), expected);
    }
}

// Each pass measures before it encodes: the fifth encoding of a direction is
// never measured, so a window only it would reach is not reached.
TEST_F(PhotoFinish, AtMostFourEncodingsOfADirectionCount)
{
    about().edtJpgQuality->setText(u"100"_qs);
    // Starting at 100, the fourth encoding has quality 60 and the fifth 50. The window is cut so
    // that only that last one fits, the one before it (70 or 60) being still too large.
    for (const int encodings : {4, 5}) {
        SCOPED_TRACE(encodings);
        const QString photo = writePhoto(95);
        const QByteArray before = imagingtest::readFile(photo);
        const QByteArray reaching = encodedAt(photo, 100 - 10 * encodings);
        const QByteArray previous = encodedAt(photo, 110 - 10 * encodings);
        const int toKB = int(std::ceil(kb(reaching)));
        ASSERT_LT(toKB, kb(previous)) << "only the last encoding reaches the window";

        const bool fitted = fit(photo, 1, toKB);
        EXPECT_EQ(fitted, encodings == 4);
        // In the round with five the file must hold the first bytes again, not one of the
        // encodings tried on the way.
        EXPECT_EQ(imagingtest::readFile(photo), fitted ? reaching : before);
    }
}

TEST_F(PhotoFinish, AWindowThatCannotBeReachedLeavesThePhotoAsItWas)
{
    const QString photo = writePhoto(70);
    const QByteArray before = imagingtest::readFile(photo);
    const int size = int(kb(before));
    // The last pair is empty by construction: for a photo of 40 KB it asks for at least 45 and at
    // most 35, which no encoding can meet.
    const std::pair<int, int> windows[] = {
        {1000, 2000},        // above the best quality
        {0, 0},              // below the worst
        {size + 5, size - 5} // lower bound above the upper one
    };
    for (const auto& [fromKB, toKB] : windows) {
        EXPECT_FALSE(fit(photo, fromKB, toKB)) << fromKB << " to " << toKB;
        EXPECT_EQ(imagingtest::readFile(photo), before) << fromKB << " to " << toKB;
    }
}

TEST_F(PhotoFinish, AMissingOrDamagedPhotoFailsAndStaysAsItWas)
{
    const QString photo = writePhoto(70);
    const QByteArray jpeg = imagingtest::readFile(photo);
    // The cut file keeps the JPEG's beginning, so a readable header must not be enough for
    // success.
    const std::pair<const char*, QByteArray> damaged[] = {
        {"not a picture", QByteArray("this is no JPEG file")},
        {"cut short", jpeg.left(jpeg.size() / 3)},
        {"empty", QByteArray()},
    };
    for (const auto& [why, bytes] : damaged) {
        ASSERT_TRUE(imagingtest::writeFile(photo, bytes));
        EXPECT_FALSE(fit(photo, 1, 10000)) << why;
        EXPECT_EQ(imagingtest::readFile(photo), bytes) << why;
    }

    const QString missing = m_photos + u"missing.jpg"_qs;
    EXPECT_FALSE(fit(missing, 1, 10000));
    // Failing must not leave a new file under the missing name either.
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(PhotoFinish, FittingFailsWithoutTheConversionLibrary)
{
    const QString photo = writePhoto(95);
    const QByteArray before = imagingtest::readFile(photo);
    // Missing at start-up: the photo editor found nothing to bind.
    ASSERT_TRUE(QFile::remove(m_folder.filePath(u"libjpgvsbmp.so")));
    // Deleting the file does not unload a library that is already bound, so the binding has to be
    // dropped as well.
    main().jpgVSbmp.unbind();
    // The upper bound lies 5 KB below the present size, so the photo cannot pass without being
    // encoded again.
    EXPECT_FALSE(fit(photo, 1, int(kb(before)) - 5));
    EXPECT_EQ(imagingtest::readFile(photo), before);
}

// ---- Transparent-background copy ----

TEST_F(PhotoFinish, TransparentCopyOffTouchesNothing)
{
    const QString photo = writePhoto(90);
    const QByteArray before = imagingtest::readFile(photo);
    about().cbTransparent->setChecked(false);
    EXPECT_TRUE(main().MakeTransparentCopy(photo).ok());
    EXPECT_EQ(imagingtest::readFile(photo), before);
    // A listing with the photo alone also rules out empty subfolders for originals or transparent
    // copies.
    EXPECT_EQ(QDir(m_photos).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"A01.jpg"_qs});
}

TEST_F(PhotoFinish, TransparentCopyKeepsTheOriginalAndReplacesTheBackground)
{
    const QString photo = writePhoto(90);
    const QByteArray before = imagingtest::readFile(photo);
    const bmp::Bmp24 beforePicture = decode(photo);
    setBackground(0x0000FF00, true); // green
    about().cbTransparent->setChecked(true);
    about().edtJpgQuality->setText(u"95"_qs);

    const platform::Status made = main().MakeTransparentCopy(photo);
    ASSERT_TRUE(made.ok()) << made.error().message.toStdString();

    // The kept original is a plain copy of the file, not a new encoding, so its bytes must be
    // equal.
    EXPECT_EQ(m_folder.readFile(u"photos/原始照片/A01.jpg"), before);
    const QImage png(m_photos + u"透明背景照片/A01.png"_qs);
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), m_portrait.image.size());
    // PNG is lossless, so the corner must be exactly green; the JPEG checks below need the
    // tolerance of near().
    EXPECT_EQ(png.pixelColor(2, 2), QColor(0, 255, 0));

    // The saved photo itself now has the new background and the same person.
    const bmp::Bmp24 after = decode(photo);
    const std::array<uint8_t, 3> green{0, 255, 0};
    EXPECT_TRUE(near(imagingtest::pixel(after, 2, 2), green));
    // The old backdrop must not have been green already, or the check above would prove nothing.
    EXPECT_FALSE(near(imagingtest::pixel(beforePicture, 2, 2), green));
    // An eye lies well inside the person, where the replacement must not reach.
    const QPointF eye = m_portrait.points.leftEye;
    EXPECT_TRUE(near(imagingtest::pixel(after, int(eye.x()), int(eye.y())),
                     imagingtest::pixel(beforePicture, int(eye.x()), int(eye.y()))));
    EXPECT_EQ(main().lbPicName->text(), u"A01.jpg"_qs);

    // No intermediate is left beside the photos or in the current directory.
    EXPECT_EQ(QDir(m_photos).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{u"A01.jpg"_qs, u"原始照片"_qs, u"透明背景照片"_qs}));
    EXPECT_FALSE(QFile::exists(u"otherColor.bmp"_qs));
    EXPECT_FALSE(m_folder.exists(u"otherColor.bmp"));

    // A second copy keeps the already replaced photo as the original.
    const QByteArray replaced = imagingtest::readFile(photo);
    ASSERT_TRUE(main().MakeTransparentCopy(photo).ok());
    EXPECT_EQ(m_folder.readFile(u"photos/原始照片/A01.jpg"), replaced);
}

TEST_F(PhotoFinish, WeakReplacementLetsTheOldBackgroundShowThrough)
{
    const QString photo = writePhoto(90);
    const std::array<uint8_t, 3> old = imagingtest::pixel(decode(photo), 2, 2);
    setBackground(0x0000FF00, false);
    about().cbTransparent->setChecked(true);
    ASSERT_TRUE(main().MakeTransparentCopy(photo).ok());
    const std::array<uint8_t, 3> mixed = imagingtest::pixel(decode(photo), 2, 2);
    // Pixels come as blue, green, red, so index 1 is green and index 2 red. Full replacement would
    // leave red near 0; a value above 30 is outside what near() would still accept as pure green.
    EXPECT_GT(mixed[1], old[1] + 10) << "towards green";
    EXPECT_GT(mixed[2], 30) << "but red still shows";
}

TEST_F(PhotoFinish, TransparentCopyOfAnUpperCaseJpgReplacesThatPhoto)
{
    // The copies get lower-case extensions while the photo is rewritten under its own name. A
    // result written to B02.jpg would leave the real photo unchanged beside a stray second one.
    const QString photo = writePortrait(m_photos + u"B02.JPG"_qs, 90);
    about().cbTransparent->setChecked(true);
    ASSERT_TRUE(main().MakeTransparentCopy(photo).ok());
    EXPECT_TRUE(m_folder.exists(u"photos/原始照片/B02.jpg"));
    EXPECT_TRUE(m_folder.exists(u"photos/透明背景照片/B02.png"));
    EXPECT_FALSE(m_folder.exists(u"photos/B02.jpg")) << "no second photo beside B02.JPG";
    EXPECT_NE(m_folder.readFile(u"photos/B02.JPG"), m_folder.readFile(u"photos/原始照片/B02.jpg"));
}

TEST_F(PhotoFinish, TransparentCopyRewritesOnlyThePhotoItIsGivenBesideOneOfAnotherCase)
{
    // A01.JPG and A01.jpg are two separate files here, which needs a file system that tells case
    // apart.
    const QString upper = writePortrait(m_photos + u"A01.JPG"_qs, 90);
    const QString lower = writePhoto(70);
    const QByteArray other = imagingtest::readFile(lower);
    const QByteArray before = imagingtest::readFile(upper);
    about().cbTransparent->setChecked(true);
    ASSERT_TRUE(main().MakeTransparentCopy(upper).ok());
    EXPECT_EQ(imagingtest::readFile(lower), other) << "another person's photo stays as it was";
    EXPECT_NE(imagingtest::readFile(upper), before);
    // Both photos would be kept under this one name, so the bytes must be those of the photo
    // passed in, not of its neighbour.
    EXPECT_EQ(m_folder.readFile(u"photos/原始照片/A01.jpg"), before);
    EXPECT_EQ(main().lbPicName->text(), u"A01.JPG"_qs);
}

TEST_F(PhotoFinish, AFailedTransparentCopyLeavesThePhotoAsItWas)
{
    struct Case
    {
        const char* why;
        std::function<void(const QString& photo)> arrange;
    };
    // Each arrange step runs after the photo has been written and the libraries and settings
    // restored, so a case fails for its own reason alone.
    const Case cases[] = {
        {"missing photo", [](const QString& photo) { QFile::remove(photo); }},
        {"damaged photo", [](const QString& photo) { imagingtest::writeFile(photo, "no JPEG"); }},
        {"no replacement library", [this](const QString&) { QFile::remove(m_folder.filePath(u"libreplacebk.so")); }},
        {"no conversion library", [this](const QString&) { QFile::remove(m_folder.filePath(u"libjpgvsbmp.so")); }},
        // The originals cannot be kept: their folder's parent is missing.
        {"photo folder missing",
         [this](const QString&) { about().Edit1->setText(m_folder.filePath(u"gone/photos/")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Earlier cases delete a library from the program folder; it is copied back from the
        // template before the next one.
        for (const QString& name : {u"libjpgvsbmp.so"_qs, u"libreplacebk.so"_qs}) {
            const QString library = m_folder.filePath(name);
            ASSERT_TRUE(QFile::exists(library) || QFile::copy(testsupport::appTemplateDir() + u"/"_qs + name, library));
        }
        // Set again in every round, because a case may point the photo folder elsewhere.
        about().Edit1->setText(m_photos);
        about().cbTransparent->setChecked(true);
        const QString photo = writePhoto(90);
        c.arrange(photo);
        // Taken after the arrange step, since one case deletes the photo and another overwrites
        // it: the state to preserve is the one the call finds.
        const bool existed = QFile::exists(photo);
        const QByteArray before = existed ? imagingtest::readFile(photo) : QByteArray();
        // Emptied first, so that any name shown afterwards must come from this call; a failed copy
        // may not announce a photo.
        main().lbPicName->clear();

        EXPECT_FALSE(main().MakeTransparentCopy(photo).ok());
        EXPECT_EQ(QFile::exists(photo), existed);
        if (existed) {
            EXPECT_EQ(imagingtest::readFile(photo), before);
        }
        // The photo folder is named directly here, so a transparent copy left by any failed round
        // would be found.
        EXPECT_FALSE(QFile::exists(m_photos + u"透明背景照片/A01.png"_qs));
        EXPECT_TRUE(main().lbPicName->text().isEmpty());
    }
}

} // namespace
