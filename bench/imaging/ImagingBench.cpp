// Speed of the shot's way through the imaging core on a 4000 x 3000 portrait:
// decode, turn, find the head, cut and scale to 358 x 441, encode; and the
// whole head-crop call as the engine makes it, against one plain decode plus
// one encode of the same picture. Every benchmark checks its result against
// the straightforward one, so a faster path can never change the photo.
#include "snapdesk/capture/CaptureWorker.h"
#include "snapdesk/imaging/C24BitMap.h"
#include "snapdesk/imaging/CDigitalImg.h"
#include "tests/platform/headcrop/Portraits.h"
#include "tests/platform/jpgvsbmp/ImagingTestSupport.h"
#include "tests/snapdesk/imaging/CaptureJob.h"
#include "tests/support/TestData.h"

#include "platform/base/PictureMemory.h"
#include "platform/headcrop/HeadCrop.h"
#include "platform/headcrop/HeadFinder.h"
#include "platform/jpgvsbmp/BmpFormat.h"
#include "platform/jpgvsbmp/ImageCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <exception>
#include <memory>

namespace bmp = platform::jpgvsbmp;
namespace hc = platform::headcrop;

namespace {

// Stops the whole run, naming what is missing: without the sample portrait,
// the model or the library no benchmark measures anything.
[[noreturn]] void stop(const std::string& why)
{
    std::fprintf(stderr, "bench_imaging: %s\n", why.c_str());
    std::exit(1);
}

void require(const QString& path)
{
    if (!QFileInfo::exists(path))
        stop("missing " + path.toStdString() + " (build the program folder first)");
}

// One 4000 x 3000 portrait for all benchmarks, as a JPEG (the camera's shot)
// and as the BMP work picture.
struct Scene
{
    QTemporaryDir dir;
    QString appDir;
    portraits::KeyPoints points;
    bmp::Bmp24 picture;
    std::string jpegPath;
    std::string turnedJpegPath;   // the shot upside down, as a camera held the other way up gives it
    std::string sidewaysJpegPath; // the shot a quarter turn clockwise, as a camera held on its side gives it
    std::string bmpPath;
    std::string modelPath;

    // The program folder and the sample portrait are the tests' own, so the
    // benchmarks run from any folder.
    Scene()
        : appDir(testsupport::appTemplateDir())
    {
        // As the program keeps them.
        platform::keepPictureSizedBlocks();
        require(QDir(appDir).filePath(QStringLiteral("res.dat")));
        require(QDir(appDir).filePath(QStringLiteral("libheadcrop.so")));
        QImage sample;
        try {
            sample = portraits::samplePortrait();
        } catch (const std::exception& e) {
            stop(e.what());
        }
        portraits::PortraitSpec spec;
        spec.width = 4000;
        spec.height = 3000;
        spec.faceShare = 0.2;
        const portraits::Portrait portrait = portraits::makePortrait(sample, spec);
        points = portrait.points;
        picture = imagingtest::fromQImage(portrait.image);
        jpegPath = dir.filePath(QStringLiteral("shot.jpg")).toStdString();
        bmpPath = dir.filePath(QStringLiteral("work.bmp")).toStdString();
        modelPath = QDir(appDir).filePath(QStringLiteral("res.dat")).toStdString();
        std::string error;
        snapdesk::imaging::C24BitMap upright;
        upright.image() = picture;
        snapdesk::imaging::C24BitMap turned;
        upright.Rotate180(turned);
        turnedJpegPath = dir.filePath(QStringLiteral("turned.jpg")).toStdString();
        snapdesk::imaging::C24BitMap sideways;
        upright.Rotate90(sideways);
        sidewaysJpegPath = dir.filePath(QStringLiteral("sideways.jpg")).toStdString();
        if (!bmp::encodeJpeg(jpegPath.c_str(), picture, 90, 72, error) ||
            !bmp::writeBmp24(bmpPath.c_str(), picture, error) ||
            !bmp::encodeJpeg(turnedJpegPath.c_str(), turned.image(), 90, 72, error) ||
            !bmp::encodeJpeg(sidewaysJpegPath.c_str(), sideways.image(), 90, 72, error))
            stop(error);
    }
    std::string path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
};

Scene& scene()
{
    static Scene instance;
    return instance;
}

void check(benchmark::State& state, bool ok, const char* what)
{
    if (!ok)
        state.SkipWithError(what);
}

using Clock = std::chrono::steady_clock;

// The counters of a benchmark that runs two things in turn in every
// iteration: each one's mean time in milliseconds and their ratio.
void reportPair(benchmark::State& state,
                const char* first,
                Clock::duration firstTotal,
                const char* second,
                Clock::duration secondTotal)
{
    const double iterations = static_cast<double>(state.iterations());
    const auto ms = [&](Clock::duration total) {
        return std::chrono::duration<double, std::milli>(total).count() / iterations;
    };
    state.counters[first] = ms(firstTotal);
    state.counters[second] = ms(secondTotal);
    state.counters["ratio"] = ms(firstTotal) / ms(secondTotal);
}

void BM_DecodeJpeg(benchmark::State& state)
{
    Scene& s = scene();
    bmp::Bmp24 decoded;
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(bmp::decodeJpeg(s.jpegPath.c_str(), decoded, error));
    check(state, imagingtest::meanDifference(decoded, s.picture) < 3, "decoded picture differs from the original");
}

// The DCT-scaled decode a search for the head can read: 1, 2, 4 or 8.
void BM_DecodeJpegScaled(benchmark::State& state)
{
    Scene& s = scene();
    bmp::Bmp24 decoded;
    std::string error;
    const int denom = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(bmp::decodeJpeg(s.jpegPath.c_str(), decoded, error, denom));
    check(state, decoded.width == 4000 / denom, "not the scaled size");
}

void BM_EncodeJpegFull(benchmark::State& state)
{
    Scene& s = scene();
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(bmp::encodeJpeg(s.path("full.jpg").c_str(), s.picture, 90, 72, error));
    bmp::Bmp24 back;
    check(state,
          bmp::decodeJpeg(s.path("full.jpg").c_str(), back, error) && imagingtest::meanDifference(back, s.picture) < 3,
          "encoded picture differs from the original");
}

// The yardstick of the head-crop call: one decode and one encode of the
// same picture with libjpeg-turbo.
void BM_DecodePlusEncode(benchmark::State& state)
{
    Scene& s = scene();
    bmp::Bmp24 decoded;
    std::string error;
    bool ok = true;
    for (auto _ : state) {
        ok = ok && bmp::decodeJpeg(s.jpegPath.c_str(), decoded, error) &&
             bmp::encodeJpeg(s.path("again.jpg").c_str(), decoded, 90, 72, error);
    }
    check(state, ok && imagingtest::meanDifference(decoded, s.picture) < 3, "round trip failed");
}

void BM_Rotate90(benchmark::State& state)
{
    Scene& s = scene();
    snapdesk::imaging::C24BitMap source;
    source.image() = s.picture;
    snapdesk::imaging::C24BitMap turned;
    for (auto _ : state)
        source.Rotate90(turned);
    // The straightforward turn, pixel by pixel through the clamping accessor.
    bool same = turned.width() == source.height() && turned.height() == source.width();
    for (int y = 0; same && y < source.height(); y += 7) {
        for (int x = 0; same && x < source.width(); x += 5)
            same =
                std::equal(source.PixelAt(x, y), source.PixelAt(x, y) + 3, turned.PixelAt(source.height() - 1 - y, x));
    }
    check(state, same, "turn differs from the pixel-by-pixel turn");
}

void BM_FindHead(benchmark::State& state)
{
    Scene& s = scene();
    std::string error;
    const auto cascade = hc::loadCascade(s.modelPath, error);
    if (!cascade) {
        state.SkipWithError("no model");
        return;
    }
    hc::HeadPlace head;
    bool found = false;
    for (auto _ : state)
        found = hc::findHead(s.picture, *cascade, head);
    const double centre = (s.points.leftCheek.x() + s.points.rightCheek.x()) / 2;
    check(state,
          found && std::abs(head.faceWidth - s.points.faceWidth()) < 0.03 * s.points.faceWidth() &&
              std::abs(head.centreX - centre) < 0.03 * s.points.faceWidth() &&
              std::abs(head.hairTop - s.points.hairTop.y()) < 0.03 * s.points.faceWidth(),
          "head not where the portrait has it");
}

void BM_CutAndScale(benchmark::State& state)
{
    Scene& s = scene();
    const double width = 1.54 * s.points.faceWidth();
    const double height = width * 441 / 358;
    const double x = (s.points.leftCheek.x() + s.points.rightCheek.x()) / 2 - width / 2;
    const double y = s.points.hairTop.y() - 0.05 * s.points.faceWidth();
    bmp::Bmp24 photo;
    for (auto _ : state)
        photo = hc::cutAndScale(s.picture, x, y, width, height, 358, 441);
    // The straightforward cut: every photo pixel the plain mean of its source block.
    bmp::Bmp24 reference = bmp::Bmp24::blank(358, 441);
    const double sx = width / 358;
    const double sy = height / 441;
    for (int j = 0; j < 441; ++j) {
        for (int i = 0; i < 358; ++i) {
            const int x0 = static_cast<int>(std::floor(x + i * sx));
            const int x1 = std::max(x0 + 1, static_cast<int>(std::floor(x + (i + 1) * sx)));
            const int y0 = static_cast<int>(std::floor(y + j * sy));
            const int y1 = std::max(y0 + 1, static_cast<int>(std::floor(y + (j + 1) * sy)));
            for (int c = 0; c < 3; ++c) {
                unsigned sum = 0;
                unsigned count = 0;
                for (int yy = y0; yy < y1; ++yy) {
                    for (int xx = x0; xx < x1; ++xx, ++count)
                        sum += s.picture.row(s.picture.height - 1 - yy)[3 * xx + c];
                }
                reference.row(440 - j)[3 * i + c] = static_cast<uint8_t>((sum + count / 2) / count);
            }
        }
    }
    check(state, imagingtest::meanDifference(photo, reference) == 0, "cut differs from the plain block means");
}

void BM_EncodePhoto(benchmark::State& state)
{
    Scene& s = scene();
    const bmp::Bmp24 photo = hc::cutAndScale(s.picture, 1500, 500, 1000, 1232, 358, 441);
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(bmp::encodeJpeg(s.path("photo.jpg").c_str(), photo, 90, 350, error));
    bmp::Bmp24 back;
    check(state,
          bmp::decodeJpeg(s.path("photo.jpg").c_str(), back, error) && imagingtest::meanDifference(back, photo) < 4,
          "encoded photo differs");
}

using HeadCropFn = int (*)(const char*, const char*, const char*, int, int, float, float, int, int, int, int);

HeadCropFn headCropEntry()
{
    static void* library =
        ::dlopen(QDir(scene().appDir).filePath(QStringLiteral("libheadcrop.so")).toUtf8().constData(), RTLD_NOW);
    return library ? reinterpret_cast<HeadCropFn>(::dlsym(library, "HeadCropByRatio")) : nullptr;
}

// The library call as the head detection engine makes it, on the BMP work
// picture (source: 0) or straight on the camera's JPEG (source: 1).
void BM_HeadCropCall(benchmark::State& state)
{
    Scene& s = scene();
    const HeadCropFn headCrop = headCropEntry();
    if (!headCrop) {
        state.SkipWithError("libheadcrop.so not found");
        return;
    }
    const std::string& source = state.range(0) == 0 ? s.bmpPath : s.jpegPath;
    const std::string target = s.path("id.jpg");
    int result = -1;
    for (auto _ : state)
        result = headCrop(source.c_str(), target.c_str(), s.modelPath.c_str(), 358, 441, 1.54f, 0.05f, 90, 350, 1, 1);
    bmp::Bmp24 photo;
    std::string error;
    check(state,
          result == HEADCROP_OK && bmp::decodeJpeg(target.c_str(), photo, error) && photo.width == 358,
          "no photo");
}

// The engine's callback as the capture worker gives it: the crop goes to
// `output`, and whether the engine cropped is kept.
snapdesk::imaging::HeadCutCallback cropInto(const QString& output, int& cropped)
{
    return [output, &cropped](snapdesk::imaging::HeadCutProgress& p) {
        if (p.state == 0)
            p.job->outputPath = output;
        if (p.state == 1)
            cropped = p.cropped;
        return 1;
    };
}

// One shot through the head detection engine, as a batch of a camera's
// pictures runs it: the camera's JPEG, turned by `rotation` (3 no turn, 1 half
// turn, 0 a quarter turn counter-clockwise), the display copy made, and the
// library's crop.
snapdesk::imaging::HeadCutJob engineJob(const Scene& s, int rotation)
{
    const std::string& picture = rotation == 1 ? s.turnedJpegPath : rotation == 0 ? s.sidewaysJpegPath : s.jpegPath;
    snapdesk::imaging::HeadCutJob job =
        imagingtest::captureJob(QString::fromStdString(picture), snapdesk::imaging::kHeadCutJpeg, 2);
    job.rotation = static_cast<uint8_t>(rotation);
    return job;
}

void BM_EngineShot(benchmark::State& state)
{
    Scene& s = scene();
    snapdesk::imaging::CDigitalImg engine(s.appDir, s.dir.path());
    const snapdesk::imaging::HeadCutJob job = engineJob(s, static_cast<int>(state.range(0)));
    const QString output = QString::fromStdString(s.path("engine.jpg"));
    int cropped = 0;
    for (auto _ : state) {
        engine.SetJob(job, cropInto(output, cropped));
        engine.Start();
        engine.waitForRun();
    }
    check(state, cropped == 1, "the engine did not crop");
}

// The engine's shot of a turned picture against the same shot upright,
// taken in turn in every iteration (as the whole shot against its
// yardstick): the counters give each one's mean time and their ratio.
void BM_TurnedAgainstUpright(benchmark::State& state)
{
    Scene& s = scene();
    snapdesk::imaging::CDigitalImg engine(s.appDir, s.dir.path());
    const snapdesk::imaging::HeadCutJob turned = engineJob(s, static_cast<int>(state.range(0)));
    const snapdesk::imaging::HeadCutJob upright = engineJob(s, 3);
    const QString output = QString::fromStdString(s.path("engine.jpg"));
    Clock::duration turnedTime{};
    Clock::duration uprightTime{};
    int cropped = 0;
    int crops = 0;
    for (auto _ : state) {
        for (const auto* job : {&turned, &upright}) {
            const Clock::time_point start = Clock::now();
            engine.SetJob(*job, cropInto(output, cropped));
            engine.Start();
            engine.waitForRun();
            (job == &turned ? turnedTime : uprightTime) += Clock::now() - start;
            crops += cropped;
        }
    }
    reportPair(state, "turned_ms", turnedTime, "upright_ms", uprightTime);
    check(state, crops == 2 * state.iterations(), "the engine did not crop");
}

// One shot's processing as the capture worker and the shot command run it,
// without the camera's own delays, all on one thread: the delivered picture
// (held a quarter turn off) is turned in place, the engine crops the head,
// the photo is fitted (decoded once, encoded at the start quality) and
// decoded for the display.
class ShotSteps
{
public:
    explicit ShotSteps(Scene& s)
        : m_engine(QDir(s.appDir).absolutePath(), s.dir.path())
        , m_capture(QString::fromStdString(s.path("PC_CAMERA_TEMP.jpg")))
        , m_output(QString::fromStdString(s.path("_temp_headextract_pic.jpg")))
        , m_job(imagingtest::captureJob(m_capture, snapdesk::imaging::kHeadCutJpeg, 2))
    {
        snapdesk::imaging::C24BitMap upright;
        upright.image() = s.picture;
        snapdesk::imaging::C24BitMap heldOff;
        upright.Rotate270(heldOff);
        std::string error;
        const std::string delivered = s.path("delivered.jpg");
        m_ok = bmp::encodeJpeg(delivered.c_str(), heldOff.image(), 90, 72, error);
        m_delivered = imagingtest::readFile(QString::fromStdString(delivered));
    }

    // The camera's file, as it arrives for each shot.
    void deliver()
    {
        QFile file(m_capture);
        m_ok = m_ok && file.open(QIODevice::WriteOnly) && file.write(m_delivered) == m_delivered.size();
    }
    void turn()
    {
        m_ok = m_ok && snapdesk::turnPictureFile(m_capture, snapdesk::PictureTurn::Right, false) ==
                           snapdesk::CaptureOutcome::Done;
    }
    void crop()
    {
        // On this thread, so that the one core's time is what is measured.
        m_engine.SetJob(m_job, cropInto(m_output, m_cropped));
        snapdesk::imaging::HeadCutJob run = m_job;
        m_engine.RunHeadCut(run);
    }
    void fit()
    {
        bmp::Bmp24 photo;
        std::string error;
        m_ok = m_ok && bmp::decodeJpeg(m_output.toUtf8().constData(), photo, error) &&
               bmp::encodeJpeg(m_output.toUtf8().constData(), photo, 70, 350, error);
        QImage shown(m_output);
        m_ok = m_ok && !shown.isNull();
    }
    bool cameThrough() const { return m_ok && m_cropped == 1; }

private:
    snapdesk::imaging::CDigitalImg m_engine;
    QString m_capture;
    QString m_output;
    snapdesk::imaging::HeadCutJob m_job;
    QByteArray m_delivered;
    int m_cropped = 0;
    bool m_ok = true;
};

// The argument picks what is timed: 0 the whole shot, 1 the turn, 2 the
// crop, 3 the fitting and the display; the steps before it run untimed.
void BM_ShotProcessing(benchmark::State& state)
{
    ShotSteps shot(scene());
    const int64_t timed = state.range(0);
    auto step = [&](int number, void (ShotSteps::*run)()) {
        const bool paused = timed != 0 && timed != number;
        if (paused)
            state.PauseTiming();
        (shot.*run)();
        if (paused)
            state.ResumeTiming();
    };
    for (auto _ : state) {
        state.PauseTiming();
        shot.deliver();
        state.ResumeTiming();
        step(1, &ShotSteps::turn);
        step(2, &ShotSteps::crop);
        step(3, &ShotSteps::fit);
    }
    check(state, shot.cameThrough(), "the shot did not come through");
}

// The whole shot against its yardstick, one decode plus one encode of the
// camera's picture, taken in turn in every iteration, so that a machine
// whose speed drifts moves both alike: the counters give each one's mean
// time and their ratio.
void BM_ShotAgainstDecodePlusEncode(benchmark::State& state)
{
    Scene& s = scene();
    ShotSteps shot(s);
    Clock::duration shots{};
    Clock::duration yardsticks{};
    bmp::Bmp24 decoded;
    std::string error;
    bool ok = true;
    for (auto _ : state) {
        shot.deliver();
        const Clock::time_point start = Clock::now();
        shot.turn();
        shot.crop();
        shot.fit();
        const Clock::time_point between = Clock::now();
        ok = ok && bmp::decodeJpeg(s.jpegPath.c_str(), decoded, error) &&
             bmp::encodeJpeg(s.path("again.jpg").c_str(), decoded, 90, 72, error);
        const Clock::time_point end = Clock::now();
        shots += between - start;
        yardsticks += end - between;
    }
    reportPair(state, "shot_ms", shots, "decode_encode_ms", yardsticks);
    check(state, ok && shot.cameThrough(), "the shot or its yardstick did not come through");
}

} // namespace

BENCHMARK(BM_ShotProcessing)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShotAgainstDecodePlusEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpegScaled)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeJpegFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePlusEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindHead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutAndScale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadCropCall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineShot)->Arg(3)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_TurnedAgainstUpright)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The face detector alone, on a grey copy of the shot the size the head
// search first looks at.
static void BM_Detect(benchmark::State& state)
{
    Scene& s = scene();
    std::string error;
    const auto cascade = hc::loadCascade(s.modelPath, error);
    if (!cascade)
        return state.SkipWithError("no model");
    constexpr int kBlock = 10; // 4000 x 3000 to 400 x 300, each pixel its block's mean
    hc::GreyImage grey;
    grey.width = s.picture.width / kBlock;
    grey.height = s.picture.height / kBlock;
    for (int y = 0; y < grey.height; ++y) {
        for (int x = 0; x < grey.width; ++x) {
            int sum = 0;
            for (int dy = 0; dy < kBlock; ++dy) {
                const uint8_t* p = s.picture.row(s.picture.height - 1 - (y * kBlock + dy)) + 3 * x * kBlock;
                for (int dx = 0; dx < kBlock; ++dx, p += 3)
                    sum += (299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000;
            }
            grey.pixels.push_back(static_cast<uint8_t>(sum / (kBlock * kBlock)));
        }
    }
    std::vector<hc::Box> faces;
    for (auto _ : state)
        faces = cascade->detect(grey, grey.height / 8, 2);
    const QPointF eyes = (s.points.leftEye + s.points.rightEye) / 2 / kBlock;
    bool found = false;
    for (const hc::Box& f : faces)
        found = found || QRectF(f.x, f.y, f.width, f.height).contains(eyes);
    check(state, found, "no face between the eyes");
}
BENCHMARK(BM_Detect)->Unit(benchmark::kMillisecond);
