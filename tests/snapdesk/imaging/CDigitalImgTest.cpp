/*
 * Drives the head-crop engine from outside: the tests write pictures to a temporary folder,
 * describe them in a job, let the engine work on its own thread and compare the callback's reports
 * and the files left behind. A run needs the order `SetJob`, `Start`, `waitForRun`, and the
 * callback must name an output path while the start report is being handled. Pictures that are
 * opened pass through report states 0, 2 and 1. The gated tests hold the engine inside a report to
 * check overlapping calls, stopping and destruction, and the remaining ones call the static
 * placement and detection functions without a run.
 */
#include "snapdesk/imaging/CDigitalImg.h"

#include "CaptureJob.h"
#include "DrawnFace.h"
#include "snapdesk/imaging/C24BitMap.h"
#include "snapdesk/imaging/ImageOps.h"
#include "snapdesk/imaging/JpgVSbmpBinding.h"
#include "tests/platform/jpgvsbmp/ImagingTestSupport.h"
#include "tests/support/LibraryExports.h"
#include "tests/support/TestData.h"

#include "platform/headcrop/HeadCrop.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace snapdesk::imaging;
using namespace imagingtest;

namespace {

// What the callback saw, copied out of the reused record.
struct Seen
{
    // State 0 announces a file, 2 says that a picture to show stands at `path`, and 1 ends the
    // file. A file that cannot be opened goes from 0 straight to 1.
    int state;
    int fileKind;
    QString path;
    int fileCount;
    // Counts from 0 within one pass and is already one higher in the done report, while
    // `fileCount` covers the files of both passes.
    int fileIndex;
    int cropped;
    // Only the presence of the job is kept, because the report for a folder without pictures comes
    // with a null job.
    bool hasJob;

    // Memberwise equality lets a test compare a whole run with one expected vector, so a missing,
    // extra or misplaced report fails as well as a wrong field.
    bool operator==(const Seen&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup and uses it in failure messages.
// Without it a mismatch would be printed as raw bytes.
void PrintTo(const Seen& s, std::ostream* os)
{
    *os << "{state " << s.state << ", kind " << s.fileKind << ", " << s.path.toStdString() << ", count " << s.fileCount
        << ", index " << s.fileIndex << ", cropped " << s.cropped << (s.hasJob ? ", job" : "") << "}";
}

// A picture with skin-coloured face, dark hair and a light backdrop: enough
// for the skin-colour finder to place a crop.
C24BitMap simpleHead(int width, int height)
{
    C24BitMap image;
    image.Create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Offsets from the centre, so both ellipses below scale with the picture. For 400 x
            // 300 the face test is 4dx² + 3dy² < 10000, which reaches about 50 columns and 57 rows
            // from the centre.
            const int dx = x - width / 2;
            const int dy = y - height / 2;
            // The face is tested before the hair, so skin wins where the two overlap. The hair
            // ellipse is slightly larger and sits an eighth of the height further up, 37 rows for
            // a height of 300, which leaves a dark cap above the face.
            std::array<uint8_t, 3> bgr{150, 150, 150};
            if (dx * dx * 4 + dy * dy * 3 < width * width / 16)
                bgr = {140, 170, 220};
            else if (dx * dx * 4 + (dy + height / 8) * (dy + height / 8) * 3 < width * width / 14)
                bgr = {20, 20, 25};
            std::copy(bgr.begin(), bgr.end(), image.PixelAt(x, y));
        }
    }
    return image;
}

// Gives each test its own input folder, work folder and engine. Inputs and outputs stay in
// separate folders, so a folder job does not pick up crops from its own run as new pictures.
class HeadCutEngine : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests may use `m_engine` and
    // `m_convert` without checking them first.
    void SetUp() override
    {
        ASSERT_TRUE(m_work.isValid());
        ASSERT_TRUE(m_input.isValid());
        ASSERT_TRUE(m_convert.bind(testsupport::appTemplateDir()));
        m_engine = std::make_unique<CDigitalImg>(testsupport::appTemplateDir(), m_work.path());
    }

    QString input(const QString& name) const { return m_input.filePath(name); }
    // Lies in the folder where the engine also keeps its work pictures. The prefix keeps a crop
    // from sharing a name with one of those.
    QString output(const QString& name) const { return m_work.filePath(QStringLiteral("out-") + name); }

    // Uses `EXPECT_TRUE` because the fatal `ASSERT` macros can only be used in functions that
    // return void. The path comes back even when saving failed.
    QString saveBmp(const QString& name, const C24BitMap& image) const
    {
        EXPECT_TRUE(image.SaveBmp(input(name)));
        return input(name);
    }

    // Goes through a temporary BMP, since the converter works from file to file. That BMP has to
    // be removed again: a folder job that includes BMP files would otherwise count `d.jpg.tmp.bmp`
    // as one more picture.
    QString saveJpeg(const QString& name, const C24BitMap& image)
    {
        const QString bmpPath = saveBmp(name + QStringLiteral(".tmp.bmp"), image);
        EXPECT_TRUE(m_convert.bmpToJpg(bmpPath, input(name), 95)) << m_convert.lastError().toStdString();
        QFile::remove(bmpPath);
        return input(name);
    }

    // `kinds` is a bit mask of `kHeadCutBmp` and `kHeadCutJpeg`. `method` 1 crops by skin colour,
    // 2 uses the head-crop library, and 0 makes the skin crop and then tries a second one framed
    // on the eyes.
    static HeadCutJob jobFor(const QString& inputPath, uint8_t kinds, int method)
    {
        return captureJob(inputPath, kinds, method);
    }

    // Runs the job to its end. At the start of each file the callback points
    // the output at out-<input name>; `onReport` may look at each report.
    std::vector<Seen> run(const HeadCutJob& job, std::function<void(HeadCutProgress&)> onReport = {})
    {
        std::vector<Seen> seen;
        // The callback runs on the engine's thread while the vector belongs to the test thread, so
        // additions to it are guarded.
        std::mutex mutex;
        const bool set = m_engine->SetJob(job, [&](HeadCutProgress& p) {
            // The output is set before `onReport` runs, which lets a test replace the path with
            // its own. The null check is needed for the report of a folder without pictures, which
            // has no job.
            if (p.state == 0 && p.job)
                p.job->outputPath = output(QFileInfo(p.path).fileName());
            // Called outside the lock and still inside the report, so `onReport` can read the work
            // picture or display copy before the engine deletes it.
            if (onReport)
                onReport(p);
            std::lock_guard lock(mutex);
            seen.push_back(Seen{p.state, p.fileKind, p.path, p.fileCount, p.fileIndex, p.cropped, p.job != nullptr});
            return 1;
        });
        EXPECT_TRUE(set);
        EXPECT_EQ(m_engine->Start(), 1);
        // The callback refers to `seen`, `mutex` and `onReport` by reference. Returning before the
        // run has ended would leave the engine's thread writing to dead locals.
        m_engine->waitForRun();
        return seen;
    }

    QTemporaryDir m_work;
    QTemporaryDir m_input;
    JpgVSbmpBinding m_convert;
    // Declared last and therefore destroyed first: the engine ends its thread before the converter
    // and the two temporary folders go away.
    std::unique_ptr<CDigitalImg> m_engine;
};

} // namespace

// A single JPEG gives exactly three reports. The middle one names the engine's converted work
// picture instead of the photo, and the index moves from 0 to 1 only in the done report.
TEST_F(HeadCutEngine, OneJpegReportsStartWorkAndDone)
{
    const QString photo = saveJpeg(QStringLiteral("shot.jpg"), simpleHead(400, 300));
    const std::vector<Seen> seen = run(jobFor(photo, kHeadCutJpeg, 1));
    const std::vector<Seen> expected{
        {0, kHeadCutJpeg, photo, 1, 0, 0, true},
        {2, kHeadCutJpeg, m_engine->workPicturePath(), 1, 0, 0, true},
        {1, kHeadCutJpeg, photo, 1, 1, 1, true},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(readFile(output(QStringLiteral("shot.jpg"))).startsWith("BM")) << "output kind 2 leaves a BMP";
    // The work picture exists only during the run. A test that needs its pixels has to load it
    // inside the callback.
    EXPECT_FALSE(QFile::exists(m_engine->workPicturePath()));
}

// `fileCount` is 5 in both passes, 3 BMP and 2 JPEG files, but the index starts again at 0 with
// the first JPEG. The upper-case name `c.BMP` checks that the extension is matched without regard
// to case.
TEST_F(HeadCutEngine, FolderRunsABmpPassThenAJpegPass)
{
    for (const char* name : {"a.bmp", "b.bmp", "c.BMP"})
        saveBmp(QString::fromLatin1(name), simpleHead(200, 150));
    for (const char* name : {"d.jpg", "e.jpg"})
        saveJpeg(QString::fromLatin1(name), simpleHead(200, 150));
    HeadCutJob job = jobFor(m_input.path() + QLatin1Char('/'), kHeadCutBmp | kHeadCutJpeg, 1);
    // With `singleFile` 0 the input path is taken as a folder, and `kinds` decides which passes
    // run over it.
    job.singleFile = 0;
    const std::vector<Seen> seen = run(job);

    std::vector<Seen> expected;
    // Appends the three reports of one file. For `b.bmp` at index 1 they carry the indexes 1, 1
    // and 2, and only the last one is marked cropped.
    auto file = [&](int kind, const char* name, int index) {
        const QString path = input(QString::fromLatin1(name));
        expected.push_back({0, kind, path, 5, index, 0, true});
        expected.push_back({2, kind, m_engine->workPicturePath(), 5, index, 0, true});
        expected.push_back({1, kind, path, 5, index + 1, 1, true});
    };
    file(kHeadCutBmp, "a.bmp", 0);
    file(kHeadCutBmp, "b.bmp", 1);
    file(kHeadCutBmp, "c.BMP", 2);
    file(kHeadCutJpeg, "d.jpg", 0);
    file(kHeadCutJpeg, "e.jpg", 1);
    EXPECT_EQ(seen, expected);
    for (const char* name : {"a.bmp", "b.bmp", "c.BMP", "d.jpg", "e.jpg"})
        EXPECT_TRUE(QFile::exists(output(QString::fromLatin1(name)))) << name;
}

// The folder holds a text file, so this also checks that files of other kinds are not counted. The
// callback is still called once, with zero counts, an empty path and no job.
TEST_F(HeadCutEngine, EmptyFolderGivesOneEmptyReport)
{
    writeFile(input(QStringLiteral("notes.txt")), "not a picture");
    HeadCutJob job = jobFor(m_input.path() + QLatin1Char('/'), kHeadCutBmp | kHeadCutJpeg, 1);
    job.singleFile = 0;
    EXPECT_EQ(run(job), (std::vector<Seen>{{0, 0, QString(), 0, 0, 0, false}}));
}

TEST_F(HeadCutEngine, StopRequestedEndsBeforeTheFirstConversion)
{
    saveBmp(QStringLiteral("a.bmp"), simpleHead(200, 150));
    saveJpeg(QStringLiteral("b.jpg"), simpleHead(200, 150));
    // Plants a work picture as an earlier run might leave it. The stopped run has to delete it
    // even though it converts nothing itself.
    writeFile(m_engine->workPicturePath(), "left over");
    HeadCutJob job = jobFor(m_input.path() + QLatin1Char('/'), kHeadCutBmp | kHeadCutJpeg, 1);
    job.singleFile = 0;
    // The request is already in the job when the run starts, so the first file is announced and
    // then abandoned before any picture is written.
    job.stopRequested = 1;
    const std::vector<Seen> seen = run(job);
    ASSERT_EQ(seen.size(), 1u) << "no JPEG pass follows the stopped BMP pass";
    EXPECT_EQ(seen[0].state, 0);
    EXPECT_EQ(seen[0].path, input(QStringLiteral("a.bmp")));
    EXPECT_FALSE(QFile::exists(m_engine->workPicturePath()));
    EXPECT_FALSE(QFile::exists(output(QStringLiteral("a.bmp"))));
}

TEST_F(HeadCutEngine, RotationTurnsTheWorkPicture)
{
    // Pixel (x, y) of the input is {x / 2, y, x % 2}.
    C24BitMap source;
    // Each pixel encodes its own position, so a wrong turn or a mirrored picture shows up as wrong
    // values. Column numbers go up to 399 and do not fit a byte, hence the split into half and
    // remainder; row numbers simply wrap at 256.
    source.Create(400, 300);
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            uint8_t* p = source.PixelAt(x, y);
            p[0] = static_cast<uint8_t>(x / 2);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x % 2);
        }
    }
    const QString file = saveBmp(QStringLiteral("turn.bmp"), source);
    // Masks the row with 255 to match the cast to a byte above. With rotation 0, work pixel (17,
    // 33) comes from source (366, 17) and must read {183, 17, 0}.
    auto sourceAt = [](int x, int y) { return std::array<int, 3>{x / 2, y & 255, x % 2}; };
    // clang-format off
    const struct { int rotation; int width; int height; std::function<std::array<int, 3>(int, int)> expected; } cases[] = {
        {0, 300, 400, [&](int a, int b) { return sourceAt(399 - b, a); }},       // counter-clockwise
        {1, 400, 300, [&](int a, int b) { return sourceAt(399 - a, 299 - b); }}, // half turn
        {2, 300, 400, [&](int a, int b) { return sourceAt(b, 299 - a); }},       // clockwise
        {3, 400, 300, [&](int a, int b) { return sourceAt(a, b); }},             // none
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        HeadCutJob job = jobFor(file, kHeadCutBmp, 1);
        job.rotation = static_cast<uint8_t>(c.rotation);
        // Filled inside the callback, because the work picture is gone once `run` returns.
        C24BitMap work;
        run(job, [&](HeadCutProgress& p) {
            if (p.state == 2) {
                EXPECT_TRUE(work.LoadBmp(p.path));
            }
        });
        ASSERT_EQ(work.width(), c.width);
        ASSERT_EQ(work.height(), c.height);
        // Three corners tell the four turns and their mirror images apart, and the inner point
        // also catches rows or columns shifted away from the edges. BMP is lossless, so the values
        // can be compared exactly.
        for (const auto& [a, b] : {std::pair{0, 0}, {c.width - 1, 0}, {0, c.height - 1}, {17, 33}}) {
            const uint8_t* p = work.PixelAt(a, b);
            EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), c.expected(a, b)) << a << ", " << b;
        }
    }
}

// Choice 0 shows a copy 300 wide and choice 1 one of 1000, with the height in proportion: 1500 *
// 300 / 2000 = 225. A picture that is already 300 wide is shown from the work picture, without a
// copy.
TEST_F(HeadCutEngine, LibraryMethodShowsAReducedCopy)
{
    // clang-format off
    const struct { int width; int height; int choice; int shownWidth; int shownHeight; bool copy; } cases[] = {
        {2000, 1500, 0, 300,  225,  true},
        {2000, 1500, 1, 1000, 750,  true},
        {300,  200,  0, 300,  200,  false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " choice " << c.choice);
        const QString file = saveBmp(QStringLiteral("plain.bmp"), simpleHead(c.width, c.height));
        HeadCutJob job = jobFor(file, kHeadCutBmp, 2);
        job.resampleChoice = c.choice;
        int width = 0;
        int height = 0;
        const auto seen = run(job, [&](HeadCutProgress& p) {
            if (p.state == 2) {
                C24BitMap shown;
                // The size has to be read here, since the shown copy is deleted before the run
                // ends.
                EXPECT_TRUE(shown.LoadBmp(p.path));
                width = shown.width();
                height = shown.height();
            }
        });
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[1].path, c.copy ? m_engine->displayCopyPath() : m_engine->workPicturePath());
        EXPECT_EQ(width, c.shownWidth);
        EXPECT_EQ(height, c.shownHeight);
        // A drawn head is no face to the library: the file is done, uncropped,
        // and nothing stands at the output path.
        EXPECT_EQ(seen[2].cropped, 0);
        EXPECT_FALSE(QFile::exists(output(QStringLiteral("plain.bmp"))));
        EXPECT_FALSE(QFile::exists(m_engine->displayCopyPath()));
    }
}

// The drawn head is no face to the library, so its success path needs a real portrait. The crop
// comes out at the fixed size 358 x 441, whatever the size of the photo.
TEST_F(HeadCutEngine, LibraryMethodCropsARealPortrait)
{
    const QImage portrait = testsupport::fixtureImage(QStringLiteral("portraits/astronaut.png"));
    const QString photo = input(QStringLiteral("astronaut.jpg"));
    ASSERT_TRUE(portrait.save(photo, "JPEG", 95));
    const auto seen = run(jobFor(photo, kHeadCutJpeg, 2));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].cropped, 1);
    const QImage crop(output(QStringLiteral("astronaut.jpg")), "JPEG");
    EXPECT_EQ(crop.size(), QSize(358, 441));
}

// A shot the camera delivered turned is turned and decoded in memory and
// handed to the library as rows; an unturned one is decoded in memory too.
// The photo and the display copy are the ones the way through the work
// files gives: the picture converted to a BMP, loaded, turned, saved, its
// display copy resampled from it, and the library reading the BMP.
TEST_F(HeadCutEngine, LibraryMethodCropsEveryTurnAsThroughTheWorkFiles)
{
    using HeadCropFn = int(const char*, const char*, const char*, int, int, float, float, int, int, int, int);
    const testsupport::LoadedLibrary library("libheadcrop.so");
    // The entry is looked up by name alone, so nothing checks its signature. `HeadCropFn` must
    // agree with the library's real parameters, or the call below passes wrong arguments.
    auto* headCrop = library.entry<HeadCropFn>(CDigitalImg::kHeadCropEntryName);
    ASSERT_NE(headCrop, nullptr);
    // Kept in a named variable because the library receives a raw pointer into it in each pass of
    // the loop.
    const QByteArray model = QDir(testsupport::appTemplateDir()).filePath(QStringLiteral("res.dat")).toUtf8();
    const QImage portrait = testsupport::fixtureImage(QStringLiteral("portraits/astronaut.png"));
    // clang-format off
    const struct { int rotation; int heldOff; } cases[] = {
        {0, 90},  // the engine turns counter-clockwise what came turned clockwise
        {1, 180},
        {2, 270},
        {3, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        const QString photo = input(QStringLiteral("held-off.jpg"));
        // `QTransform::rotate` turns clockwise on the screen. A portrait saved at 90 degrees
        // therefore needs the engine's counter-clockwise turn, rotation 0, to stand upright again.
        ASSERT_TRUE(portrait.transformed(QTransform().rotate(c.heldOff)).save(photo, "JPEG", 95));
        const QString work = input(QStringLiteral("work.bmp"));
        ASSERT_TRUE(m_convert.jpgToBmp(photo, work)) << m_convert.lastError().toStdString();
        C24BitMap loaded;
        ASSERT_TRUE(loaded.LoadBmp(work));
        // The `Rotate` methods are named by clockwise degrees while the job's numbers follow
        // another order: 0 is `Rotate270`, 1 is `Rotate180`, 2 is `Rotate90` and 3 leaves the
        // picture as it is.
        C24BitMap turned;
        if (c.rotation == 0)
            loaded.Rotate270(turned);
        else if (c.rotation == 1)
            loaded.Rotate180(turned);
        else if (c.rotation == 2)
            loaded.Rotate90(turned);
        else
            turned.CopyFrom(loaded);
        ASSERT_TRUE(turned.SaveBmp(work));
        const QString copy = input(QStringLiteral("copy.bmp"));
        // The height is worked out in integers and truncated. It must give the same row count as
        // the engine's own copy, because sizes and pixels are compared exactly below.
        ASSERT_TRUE(ResampleBmpFile(work, copy, 300, turned.height() * 300 / turned.width()));
        C24BitMap expectedCopy;
        ASSERT_TRUE(expectedCopy.LoadBmp(copy));
        const QString expected = input(QStringLiteral("expected.jpg"));
        // The result is compared byte for byte with the engine's photo, so size and ratios here
        // have to be the ones the engine passes for a job from `jobFor`. Changing those defaults
        // means changing this call too.
        ASSERT_EQ(headCrop(work.toUtf8().constData(),
                           expected.toUtf8().constData(),
                           model.constData(),
                           358,
                           441,
                           1.54f,
                           0.05f,
                           90,
                           350,
                           1,
                           1),
                  HEADCROP_OK);

        HeadCutJob job = jobFor(photo, kHeadCutJpeg, 2);
        job.rotation = static_cast<uint8_t>(c.rotation);
        C24BitMap shown;
        // Without a turn the report names the JPEG photo itself, which `LoadBmp` is not meant to
        // read, so only the three turned cases load the shown picture.
        const auto seen = run(job, [&](HeadCutProgress& p) {
            if (p.state == 2 && c.rotation < 3) {
                EXPECT_TRUE(shown.LoadBmp(p.path));
            }
        });
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[1].path, c.rotation < 3 ? m_engine->displayCopyPath() : photo);
        EXPECT_EQ(seen[2].cropped, 1);
        const QByteArray made = readFile(output(QStringLiteral("held-off.jpg")));
        EXPECT_FALSE(made.isEmpty());
        // Compared inside `EXPECT_TRUE` so that a mismatch prints the message and not the contents
        // of two whole JPEG files.
        EXPECT_TRUE(made == readFile(expected)) << "the photo differs from the one through the work files";
        if (c.rotation < 3) {
            EXPECT_EQ(shown.width(), expectedCopy.width());
            EXPECT_EQ(shown.height(), expectedCopy.height());
            EXPECT_TRUE(shown.image().pixels == expectedCopy.image().pixels) << "the display copy differs";
        }
        EXPECT_FALSE(QFile::exists(m_engine->workPicturePath()));
        EXPECT_FALSE(QFile::exists(m_engine->displayCopyPath()));
    }
}

// A picture the engine turns that is larger than its display copy is never
// made whole: the display copy comes from a DCT-scaled turned decode, and
// the library crops the file itself, looking for the face on that decode.
// The photo is the one the library's turned crop of the file gives, and the
// display copy has the size the work files give it and shows the same.
TEST_F(HeadCutEngine, ALargePictureToTurnIsCroppedFromItsFile)
{
    const testsupport::LoadedLibrary library("libheadcrop.so");
    // Takes the function type from the declaration in the header, so the call is checked against
    // that and needs no hand-written signature.
    auto* headCropTurned = library.entry<decltype(HeadCropTurnedJpegByRatio)>(CDigitalImg::kHeadCropTurnedEntryName);
    ASSERT_NE(headCropTurned, nullptr);
    const QByteArray model = QDir(testsupport::appTemplateDir()).filePath(QStringLiteral("res.dat")).toUtf8();
    // Enlarged to 1400 x 1400 so that the photo is clearly larger than its display copy of 300 x
    // 300, which is the condition for this way of cropping.
    const QImage portrait = testsupport::fixtureImage(QStringLiteral("portraits/astronaut.png"))
                                .scaled(1400, 1400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // clang-format off
    const struct { int rotation; int heldOff; } cases[] = {{0, 90}, {1, 180}, {2, 270}};
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        const QString photo = input(QStringLiteral("held-off.jpg"));
        ASSERT_TRUE(portrait.transformed(QTransform().rotate(c.heldOff)).save(photo, "JPEG", 95));
        const QString expected = input(QStringLiteral("expected.jpg"));
        // The library counts clockwise quarter turns. The engine's rotation 0, one turn
        // counter-clockwise, becomes 3 of them; 1 stays 2 turns, and 2 becomes 1.
        ASSERT_EQ(headCropTurned(photo.toUtf8().constData(),
                                 3 - c.rotation,
                                 nullptr,
                                 0,
                                 0,
                                 0,
                                 expected.toUtf8().constData(),
                                 model.constData(),
                                 358,
                                 441,
                                 1.54f,
                                 0.05f,
                                 90,
                                 350),
                  HEADCROP_OK);
        C24BitMap upright;
        upright.image() = imagingtest::fromQImage(portrait);
        C24BitMap expectedCopy;
        // Reference for the display copy, resampled from the upright portrait without any JPEG
        // step. It cannot match a scaled JPEG decode exactly, which is why only the mean
        // difference is limited below.
        ResampleBilinear(upright, expectedCopy, 300, 300);

        HeadCutJob job = jobFor(photo, kHeadCutJpeg, 2);
        job.rotation = static_cast<uint8_t>(c.rotation);
        C24BitMap shown;
        const auto seen = run(job, [&](HeadCutProgress& p) {
            if (p.state == 2) {
                // Checked during the report, because afterwards the file would be absent even if
                // the engine had written one.
                EXPECT_FALSE(QFile::exists(m_engine->workPicturePath()));
                EXPECT_TRUE(shown.LoadBmp(p.path));
            }
        });
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[1].path, m_engine->displayCopyPath());
        EXPECT_EQ(seen[2].cropped, 1);
        const QByteArray made = readFile(output(QStringLiteral("held-off.jpg")));
        EXPECT_FALSE(made.isEmpty());
        EXPECT_TRUE(made == readFile(expected)) << "the photo differs from the library's turned crop";
        ASSERT_EQ(shown.width(), 300);
        ASSERT_EQ(shown.height(), 300);
        EXPECT_LT(imagingtest::meanDifference(shown.image(), expectedCopy.image()), 6.0)
            << "the display copy shows another picture";
    }
}

// The output name ends in `.bmp` in all three cases, so the format follows `outputKind` and not
// the extension. Kind 4 gives a JPEG; 2 and 0 give a BMP.
TEST_F(HeadCutEngine, OutputKindDecidesTheFormatOfTheSkinCrop)
{
    const QString file = saveBmp(QStringLiteral("head.bmp"), simpleHead(400, 300));
    // clang-format off
    const struct { int outputKind; const char* magic; } cases[] = {{4, "\xFF\xD8\xFF"}, {2, "BM"}, {0, "BM"}};
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outputKind);
        HeadCutJob job = jobFor(file, kHeadCutBmp, 1);
        job.outputKind = static_cast<uint8_t>(c.outputKind);
        run(job);
        EXPECT_TRUE(readFile(output(QStringLiteral("head.bmp"))).startsWith(c.magic));
    }
}

// After a failed crop the output path must not hold the picture of an earlier shot, or the caller
// could take an old face for the new one. The file still ends with a normal done report, marked
// uncropped.
TEST_F(HeadCutEngine, DamagedInputIsDoneUncroppedAndLeavesNoOldCrop)
{
    // clang-format off
    const struct { const char* fixture; uint8_t kind; int method; } cases[] = {
        {"truncated.jpg",    kHeadCutJpeg, 1},
        {"truncated.jpg",    kHeadCutJpeg, 2},
        {"not-a-picture.jpg", kHeadCutJpeg, 1},
        {"lying-height.bmp", kHeadCutBmp,  1},
        {"lying-height.bmp", kHeadCutBmp,  2},
        {"zero-size.bmp",    kHeadCutBmp,  1},
        {"cut-pixels.bmp",   kHeadCutBmp,  0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fixture << " method " << c.method);
        const QString name = QString::fromLatin1(c.fixture);
        // Stands in for the crop of an earlier shot at the very path this run will use.
        ASSERT_TRUE(writeFile(output(name), "the crop of an earlier shot"));
        HeadCutJob job = jobFor(testsupport::fixturePath(QStringLiteral("imaging/") + name), c.kind, c.method);
        // Asks for a half turn, so the damaged picture cannot just be passed on as it is.
        job.rotation = 1;
        const auto seen = run(job);
        // Fatal because `back()` on an empty vector is undefined.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().state, 1);
        EXPECT_EQ(seen.back().cropped, 0);
        EXPECT_FALSE(QFile::exists(output(name)));
    }
}

// A failed crop normally clears the output path, as the damaged inputs above show. Here that path
// is the input itself, so clearing it would destroy the shot.
TEST_F(HeadCutEngine, AnOutputNamedLikeTheInputKeepsTheInput)
{
    const QString file = saveBmp(QStringLiteral("shot.bmp"), simpleHead(320, 240));
    const QByteArray before = readFile(file);
    const auto seen = run(jobFor(file, kHeadCutBmp, 2), [](HeadCutProgress& p) {
        // Runs after `run` has set its own output path and therefore replaces it.
        if (p.state == 0)
            p.job->outputPath = p.path;
    });
    EXPECT_EQ(seen.back().cropped, 0) << "no face in a drawn head";
    EXPECT_EQ(readFile(file), before);
}

// There are two reports instead of three: with no picture to open, the report with state 2 is left
// out.
TEST_F(HeadCutEngine, MissingFileInSingleModeIsDoneUncropped)
{
    const auto seen = run(jobFor(input(QStringLiteral("no/such/folder/shot.jpg")), kHeadCutJpeg, 2));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].cropped, 0);
}

// The first path is the picture offered and the second is the shot it may replace. Both may name
// the same file, and a picture that is refused leaves the shot as it was.
TEST_F(HeadCutEngine, OffersMix2ToTheCaptureWorker)
{
    const QString jpeg = saveJpeg(QStringLiteral("shot.jpg"), simpleHead(200, 150));
    EXPECT_TRUE(m_engine->Mix2(jpeg, jpeg));
    EXPECT_FALSE(m_engine->Mix2(testsupport::fixturePath(QStringLiteral("imaging/truncated.jpg")), jpeg));
    EXPECT_TRUE(readFile(jpeg).startsWith("\xFF\xD8\xFF")) << "a refused file does not replace the shot";
}

TEST_F(HeadCutEngine, MissingLibrariesDisableOnlyTheirSteps)
{
    QTemporaryDir emptyProgramDir;
    // The new engine finds no libraries in the empty folder. `m_convert` was bound in `SetUp` and
    // is unaffected, so `saveJpeg` can still write the input.
    m_engine = std::make_unique<CDigitalImg>(emptyProgramDir.path(), m_work.path());
    EXPECT_FALSE(m_engine->hasHeadCropLibrary());
    const QString jpeg = saveJpeg(QStringLiteral("shot.jpg"), simpleHead(200, 150));
    EXPECT_FALSE(m_engine->Mix2(jpeg, jpeg));
    EXPECT_EQ(run(jobFor(jpeg, kHeadCutJpeg, 1)).back().cropped, 0) << "no JPEG decoder";

    const QString file = saveBmp(QStringLiteral("shot.bmp"), simpleHead(200, 150));
    EXPECT_EQ(run(jobFor(file, kHeadCutBmp, 2)).back().cropped, 0) << "no head-crop library";
    // Finding skin colour and cropping a BMP need no library, so method 1 still succeeds. Only the
    // JPEG encoding asked for by kind 4 drops out.
    HeadCutJob job = jobFor(file, kHeadCutBmp, 1);
    job.outputKind = 4;
    EXPECT_EQ(run(job).back().cropped, 1);
    EXPECT_TRUE(readFile(output(QStringLiteral("shot.bmp"))).startsWith("BM")) << "no encoder: the crop stays a BMP";
}

namespace {

// Holds the engine's thread inside the callback of the first report.
struct Gate
{
    // Guards both flags. The one condition variable serves waits in both directions, so each wait
    // checks its own flag and wake-ups use `notify_all`.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    // Never set back, so a later `enterAndWait` passes straight through.
    bool open = false;

    // Called on the engine's thread. It records the arrival before sleeping, and the wait gives up
    // the mutex, which lets the test thread see the flag and later open the gate.
    void enterAndWait()
    {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    // Returns at once if the engine has already arrived, so it does not matter which thread gets
    // here first.
    void waitUntilEntered()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

} // namespace

TEST_F(HeadCutEngine, ANewRunWaitsForTheRunningOne)
{
    const QString file = saveBmp(QStringLiteral("a.bmp"), simpleHead(200, 150));
    Gate gate;
    // Raised on the engine's thread and read by the test thread, hence atomic.
    std::atomic<int> reports{0};
    ASSERT_TRUE(m_engine->SetJob(jobFor(file, kHeadCutBmp, 1), [&](HeadCutProgress& p) {
        // Only the first report is held. Its count shows that the refused calls below neither
        // restart the run nor replace its callback: exactly three reports arrive.
        if (reports++ == 0)
            gate.enterAndWait();
        if (p.state == 0)
            p.job->outputPath = output(QStringLiteral("a.bmp"));
        return 1;
    }));
    ASSERT_EQ(m_engine->Start(), 1);
    gate.waitUntilEntered();
    // The checks up to `release` are not fatal on purpose. Leaving the test here would destroy the
    // gate while the engine's thread still waits on it.
    EXPECT_TRUE(m_engine->isRunning());
    EXPECT_EQ(m_engine->Start(), 0);
    EXPECT_FALSE(m_engine->SetJob(jobFor(file, kHeadCutBmp, 2), {}));
    // Must come before `waitForRun`, or the test would wait for a run that is itself waiting for
    // the gate.
    gate.release();
    m_engine->waitForRun();
    EXPECT_EQ(reports.load(), 3);
    EXPECT_TRUE(QFile::exists(output(QStringLiteral("a.bmp"))));
}

// A callback runs on the very thread that `waitForRun` waits for, so a real wait there could never
// end. The call has to return at once, while `SetJob` and `Start` must refuse.
TEST_F(HeadCutEngine, ACallbackCannotStartOrWaitForItsOwnRun)
{
    const QString file = saveBmp(QStringLiteral("a.bmp"), simpleHead(200, 150));
    Gate gate;
    std::atomic<int> refused{0};
    ASSERT_TRUE(m_engine->SetJob(jobFor(file, kHeadCutBmp, 1), [&](HeadCutProgress& p) {
        if (p.state != 0)
            return 1;
        // Holds the callback until the run is known to be in progress, so that the calls below are
        // made while another thread may be waiting for the same run.
        gate.enterAndWait();
        // While the test thread waits for the run, the callback asks for more.
        refused += m_engine->SetJob(jobFor(file, kHeadCutBmp, 2), {}) ? 0 : 1;
        refused += m_engine->Start() == 0 ? 1 : 0;
        m_engine->waitForRun();
        return 1;
    }));
    ASSERT_EQ(m_engine->Start(), 1);
    gate.waitUntilEntered();
    // The wait needs its own thread because this one still has to open the gate. The waiter and
    // the callback may reach the engine in either order, and neither may block the other.
    std::thread waiter([this] { m_engine->waitForRun(); });
    gate.release();
    waiter.join();
    EXPECT_EQ(refused.load(), 2);
}

// The stop is asked for during the start report of `a.bmp`. Even that file is not converted: no
// further report follows, not even its done report.
TEST_F(HeadCutEngine, RequestStopEndsTheRunBeforeTheNextFile)
{
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        saveBmp(QString::fromLatin1(name), simpleHead(200, 150));
    HeadCutJob job = jobFor(m_input.path() + QLatin1Char('/'), kHeadCutBmp, 1);
    job.singleFile = 0;
    const auto seen = run(job, [this](HeadCutProgress& p) {
        if (p.state == 0)
            m_engine->requestStop();
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].state, 0);
}

// Reports keep referring to the test's locals, so the destructor may only return once the thread
// has finished.
TEST_F(HeadCutEngine, DestroyingTheEngineEndsTheRun)
{
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"})
        saveBmp(QString::fromLatin1(name), simpleHead(200, 150));
    HeadCutJob job = jobFor(m_input.path() + QLatin1Char('/'), kHeadCutBmp, 1);
    job.singleFile = 0;
    Gate gate;
    std::atomic<int> reports{0};
    ASSERT_TRUE(m_engine->SetJob(job, [&](HeadCutProgress&) {
        if (reports++ == 0)
            gate.enterAndWait();
        return 1;
    }));
    ASSERT_EQ(m_engine->Start(), 1);
    gate.waitUntilEntered();
    // The engine goes while its thread is inside a report: the destructor
    // asks the run to stop and waits for it, so no report can come later.
    std::thread destroyer([this] { m_engine.reset(); });
    gate.release();
    destroyer.join();
    const int afterDestruction = reports.load();
    // How many reports arrive depends on whether the destructor's stop request or the opened gate
    // comes first. The bound is five files with three reports each.
    EXPECT_LE(afterDestruction, 5 * 3);
    EXPECT_EQ(reports.load(), afterDestruction);
    // The path is put together from the constant, because `m_engine` is already null here.
    EXPECT_FALSE(QFile::exists(QDir(m_work.path()).filePath(QString::fromUtf16(CDigitalImg::kWorkPictureName))));
}

TEST(HeadCropPlacement, RatiosOfTheHeadWidth)
{
    // clang-format off
    const struct { const char* name; int l, r, t, w, h; float a, b, c; QRect expected; } cases[] = {
        {"worked example",        100, 200, 60, 600, 800, 1.5f,  2.0f, 0.25f, QRect(75, 35, 150, 200)},
        {"default ratios",        100, 200, 60, 600, 800, 1.43f, 1.9f, 0.05f, QRect(78, 54, 142, 189)},
        {"top at the ratio",      100, 200, 6,  600, 800, 1.43f, 1.9f, 0.05f, QRect(78, 0, 142, 189)},
        {"crop below the picture", 100, 200, 60, 600, 800, 1.5f, 2.0f, -10.f, QRect(75, 400, 150, 200)},
        {"past the right edge",   500, 600, 60, 600, 800, 1.5f,  2.0f, 0.25f, QRect(475, 35, 125, 200)},
        {"past the bottom edge",  100, 200, 700, 600, 800, 1.5f, 2.0f, 0.25f, QRect(75, 675, 150, 125)},
        {"wider than the picture", 0,  500, 10, 600, 800, 2.0f,  1.0f, 0.0f,  QRect(0, 10, 600, 500)},
        {"negative width ratio",  100, 200, 60, 600, 800, -1.0f, 2.0f, 0.0f,  QRect(200, 60, 10, 200)},
        {"no head width",         300, 300, 60, 600, 800, 1.5f,  2.0f, 0.0f,  QRect(300, 60, 300, 400)},
        {"starts on the edge",    600, 600, 60, 600, 800, 1.5f,  2.0f, 0.0f,  QRect(600, 60, 0, 400)},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Crops past the right or bottom edge are cut, such as 600 - 475 = 125 columns. Other bad
        // values are replaced: a start below the picture moves to half its height, 400 of 800, a
        // negative width becomes 10, and a head without width gives half the picture each way, 300
        // x 400.
        EXPECT_EQ(CDigitalImg::placeHeadCrop(c.l, c.r, c.t, c.w, c.h, c.a, c.b, c.c), c.expected);
    }
}

namespace {

// The colour is given as blue, green, red, the byte order of a pixel in the bitmap.
C24BitMap filled(int width, int height, std::array<uint8_t, 3> bgr)
{
    C24BitMap image;
    image.Create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            std::copy(bgr.begin(), bgr.end(), image.PixelAt(x, y));
    }
    return image;
}

// `bottom()` and `right()` of a `QRect` are the last row and column inside it, so the loops
// include them: `QRect(150, 100, 100, 150)` fills columns 150 to 249 and rows 100 to 249. Nothing
// is clipped, so the area must lie inside the picture.
void fill(C24BitMap& image, QRect area, std::array<uint8_t, 3> bgr)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            std::copy(bgr.begin(), bgr.end(), image.PixelAt(x, y));
    }
}

// Blue, green, red of colours in the finder's bands (Y, I from red, green, blue).
constexpr std::array<uint8_t, 3> kLightGrey{150, 150, 150}; // Y 150, I 0: a light backdrop
constexpr std::array<uint8_t, 3> kDarkBlue{90, 40, 30};     // Y 50, I -13: neither skin nor dark
constexpr std::array<uint8_t, 3> kSkin{140, 170, 220};      // Y 181, I 40: band A
constexpr std::array<uint8_t, 3> kPaleSkin{170, 178, 190};  // Y 181, I 10: band B only
constexpr std::array<uint8_t, 3> kHair{20, 20, 20};         // Y 20, I 0: dark

} // namespace

// The finder chooses its skin band by the backdrop, so the pale face counts as skin on dark blue
// but not on light grey. When no skin is found the call still succeeds and reports the full width,
// 0 to 399, with top 0.
TEST_F(HeadCutEngine, SkinFinderBands)
{
    // clang-format off
    const struct { const char* name; std::array<uint8_t, 3> backdrop; std::array<uint8_t, 3> face; QRect hair; int left, right, top; } cases[] = {
        // Light backdrop: only band A is skin.
        {"band A on light",        kLightGrey, kSkin,     QRect(),                   149, 250, 100},
        {"band B on light",        kLightGrey, kPaleSkin, QRect(),                   0,   399, 0},
        {"band B on dark",         kDarkBlue,  kPaleSkin, QRect(),                   149, 250, 100},
        // Hair from row 60 down (below 400 / 20): the hair's first row is the top.
        {"hair sets the top",      kLightGrey, kSkin,     QRect(150, 60, 100, 40),   149, 250, 60},
        // Dark rows above H / 20 are not hair: the skin's first row is the top.
        {"dark line near the top", kLightGrey, kSkin,     QRect(150, 10, 100, 2),    149, 250, 100},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        C24BitMap image = filled(400, 400, c.backdrop);
        // The face fills columns 150 to 249. The expected 149 and 250 are the columns just outside
        // it, while the top is the first skin row itself.
        fill(image, QRect(150, 100, 100, 150), c.face);
        if (!c.hair.isNull())
            fill(image, c.hair, kHair);
        const QString file = saveBmp(QStringLiteral("bands.bmp"), image);
        // No valid result is -1, so an output the finder leaves unset fails the comparison.
        int left = -1;
        int right = -1;
        int top = -1;
        ASSERT_TRUE(CDigitalImg::DetectHead(file, left, right, top));
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(top, c.top);
    }
    int left = 0;
    int right = 0;
    int top = 0;
    // A picture that cannot be loaded is the case where the finder returns false, unlike a picture
    // without skin.
    EXPECT_FALSE(CDigitalImg::DetectHead(
        testsupport::fixturePath(QStringLiteral("imaging/lying-height.bmp")), left, right, top));
}

TEST_F(HeadCutEngine, ComputeHeadCropWritesTheRegion)
{
    C24BitMap image = filled(400, 400, kLightGrey);
    fill(image, QRect(150, 100, 100, 150), kSkin);
    const QString file = saveBmp(QStringLiteral("head.bmp"), image);
    QPoint origin;
    // The top is 100 - 0.25 * 101 = 74.75, truncated to 74.
    ASSERT_TRUE(CDigitalImg::ComputeHeadCrop(file, output(QStringLiteral("crop.bmp")), 1.5f, 2.0f, 0.25f, origin));
    // Head 149 … 250 (width 101), top 100: x = trunc(199.5 - 75.75).
    EXPECT_EQ(origin, QPoint(123, 74));
    C24BitMap crop;
    ASSERT_TRUE(crop.LoadBmp(output(QStringLiteral("crop.bmp"))));
    // 1.5 * 101 = 151.5 is truncated to 151 columns, and 2 * 101 gives 202 rows.
    EXPECT_EQ(crop.width(), 151);
    EXPECT_EQ(crop.height(), 202);
    const uint8_t* corner = crop.PixelAt(27, 26); // picture (150, 100): the face's corner
    EXPECT_EQ((std::array<uint8_t, 3>{corner[0], corner[1], corner[2]}), kSkin);
}

namespace {

// The crop a method-0 run wrote, and where it lies in the work picture.
struct EyeCrop
{
    C24BitMap work;
    C24BitMap crop;
    // Position of the crop inside `work`. It stays empty when no crop could be loaded, so tests
    // check it before using its edges.
    QRect place;
    int cropped = 0;
};

} // namespace

// Adds a run with method 0 that also locates the crop in the picture it was cut from, so tests can
// compare its edges with the drawn eyes.
class EyeCropEngine : public HeadCutEngine
{
protected:
    // `eyeRatios` are the crop's width, its reach above the eye line and its reach below, all in
    // eye distances. A run without reports gives `cropped` -1, which differs from both 0 and 1.
    EyeCrop runMethod0(const QString& file, uint8_t kind, std::array<float, 3> eyeRatios)
    {
        HeadCutJob job = jobFor(file, kind, 0);
        job.eyeRatios = eyeRatios;
        EyeCrop result;
        const auto seen = run(job, [&](HeadCutProgress& p) {
            if (p.state == 2) {
                EXPECT_TRUE(result.work.LoadBmp(p.path));
            }
        });
        result.cropped = seen.empty() ? -1 : seen.back().cropped;
        // Loading may fail without failing the test here; the caller sees an empty `place`. The
        // search relies on the crop being an unscaled copy of the work picture's pixels.
        if (result.crop.LoadBmp(output(QFileInfo(file).fileName())))
            result.place = findIn(result.work, result.crop);
        return result;
    }
};

TEST_F(EyeCropEngine, SecondCropFramesTheDrawnFace)
{
    C24BitMap picture;
    const DrawnFace drawn = drawFace(picture, 400, 500, {200, 220}, 100);
    const QString file = saveBmp(QStringLiteral("face.bmp"), picture);
    // The eye distance is the unit for all expected edges. With ratios 2, 1 and 1.5 the crop is 2d
    // wide and 1 + 1.5 = 2.5d high, and the tolerances allow for eyes found a few pixels off.
    const int d = drawn.rightEye.x() - drawn.leftEye.x();
    const QPoint eyes = (drawn.leftEye + drawn.rightEye) / 2;

    // Ratios of the job: 2 eye distances wide, 1 above the eye line, 1.5 below.
    const EyeCrop byJob = runMethod0(file, kHeadCutBmp, {2, 1, 1.5f});
    EXPECT_EQ(byJob.cropped, 1);
    ASSERT_FALSE(byJob.place.isEmpty()) << "the crop is a region of the work picture";
    EXPECT_NEAR(byJob.place.center().x(), eyes.x(), 3);
    EXPECT_NEAR(byJob.place.top(), eyes.y() - d, 4);
    EXPECT_NEAR(byJob.place.width(), 2 * d, 6);
    EXPECT_NEAR(byJob.place.height(), 2.5 * d, 8);

    // The capture worker's jobs carry none: the crop keeps the job's
    // proportions and holds the whole head.
    const EyeCrop byDefault = runMethod0(file, kHeadCutBmp, {});
    EXPECT_EQ(byDefault.cropped, 1);
    ASSERT_FALSE(byDefault.place.isEmpty());
    EXPECT_TRUE(byDefault.place.contains(drawn.face)) << "face " << drawn.face.x() << ", " << drawn.face.y();
    EXPECT_LE(byDefault.place.top(), drawn.hairTop);
    // The job's own proportions are 1.9 high to 1.54 wide, about 1.23.
    EXPECT_NEAR(double(byDefault.place.height()) / byDefault.place.width(), 1.9 / 1.54, 0.05);
    EXPECT_LT(byDefault.place.width(), 2 * drawn.face.width()) << "a head crop, not the picture";
}

TEST_F(EyeCropEngine, SecondCropStopsAtThePictureEdge)
{
    // The face sits high: three eye distances above the eye line reach
    // past the top. The crop starts at the top row instead of repeating it.
    C24BitMap picture;
    const DrawnFace drawn = drawFace(picture, 400, 500, {200, 150}, 100);
    const QString file = saveBmp(QStringLiteral("high.bmp"), picture);
    const int d = drawn.rightEye.x() - drawn.leftEye.x();
    const EyeCrop result = runMethod0(file, kHeadCutBmp, {2, 3, 1.5f});
    EXPECT_EQ(result.cropped, 1);
    ASSERT_FALSE(result.place.isEmpty());
    // Only the top is cut. The bottom edge stays 1.5 eye distances below the eyes, as the next
    // check shows, so the crop gets shorter and does not shift down.
    EXPECT_EQ(result.place.top(), 0);
    EXPECT_NEAR(result.place.bottom(), drawn.leftEye.y() + 1.5 * d, 8);
}

TEST_F(EyeCropEngine, NoSecondCropKeepsTheFirst)
{
    C24BitMap picture;
    drawFace(picture, 400, 500, {200, 220}, 100);
    const QString file = saveBmp(QStringLiteral("face.bmp"), picture);
    // Method 1 stops after the skin crop, which is also the first step of method 0. Its file is
    // therefore what must remain when the second crop comes to nothing.
    run(jobFor(file, kHeadCutBmp, 1));
    const QByteArray firstCrop = readFile(output(QStringLiteral("face.bmp")));
    ASSERT_FALSE(firstCrop.isEmpty());
    // clang-format off
    const struct { const char* name; std::array<float, 3> ratios; } cases[] = {
        {"no width",          {-2, 1, 1.5f}},
        {"no height",         {2, -1, -1}},
        {"crop off the picture", {2, -400, 401}},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The ratios fail in different ways: a negative width, a height of -1 + -1 = -2 eye
        // distances, and a crop one eye distance high that starts 400 of them below the eye line,
        // far outside 500 rows.
        SCOPED_TRACE(c.name);
        const EyeCrop result = runMethod0(file, kHeadCutBmp, c.ratios);
        // The first crop still counts, so the file is reported as cropped although the second crop
        // was given up.
        EXPECT_EQ(result.cropped, 1);
        EXPECT_EQ(readFile(output(QStringLiteral("face.bmp"))), firstCrop);
    }
}

TEST_F(EyeCropEngine, RealPortraitKeepsTheWholeFace)
{
    const QImage portrait = testsupport::fixtureImage(QStringLiteral("portraits/astronaut.png"));
    const QString photo = input(QStringLiteral("astronaut.jpg"));
    ASSERT_TRUE(portrait.save(photo, "JPEG", 95));
    const EyeCrop result = runMethod0(photo, kHeadCutJpeg, {});
    EXPECT_EQ(result.cropped, 1);
    ASSERT_FALSE(result.place.isEmpty());
    // Cheek to cheek, hairline to chin.
    const QRect face(QPoint(178, 60), QPoint(272, 178));
    EXPECT_TRUE(result.place.contains(face)) << result.place.x() << ", " << result.place.y() << ", "
                                             << result.place.width() << " x " << result.place.height();
}
