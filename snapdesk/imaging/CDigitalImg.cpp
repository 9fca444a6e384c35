#include "CDigitalImg.h"

#include "C24BitMap.h"
#include "ImageOps.h"

#include "platform/headcrop/HeadCrop.h"
#include "platform/jpgvsbmp/ImageCodec.h"
#include "platform/paths/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace snapdesk::imaging {

namespace codec = platform::jpgvsbmp;

namespace {

QString patternOf(uint8_t kind)
{
    return kind == kHeadCutBmp ? QStringLiteral("*.bmp") : QStringLiteral("*.jpg");
}

// File names of one kind in a folder, in name order. Matching ignores case,
// as the camera folders hold both ".jpg" and ".JPG".
QStringList filesOfKind(const QString& folder, const QString& pattern)
{
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return {};
    return dir.entryList({pattern}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
}

// YIQ luminance and in-phase parts, in single precision.
struct Yi
{
    float y;
    float i;
};

Yi yiOf(int r, int g, int b)
{
    const auto fr = static_cast<float>(r);
    const auto fg = static_cast<float>(g);
    const auto fb = static_cast<float>(b);
    return {0.299f * fr + 0.587f * fg + 0.114f * fb, 0.596f * fr - 0.275f * fg - 0.32f * fb};
}

bool inBand(const Yi& p, float yLow, float iLow, float iHigh)
{
    return p.y > yLow && p.y < 240 && p.i > iLow && p.i < iHigh;
}

bool isSkin(const Yi& p, bool lightBackground)
{
    bool candidate = inBand(p, 80, 15, 100);
    if (!candidate && !lightBackground) {
        candidate = inBand(p, 130, -5, 25) || inBand(p, 150, -7, 25) || inBand(p, 160, -10, 25) ||
                    inBand(p, 115, 0, 25) || inBand(p, 90, 5, 25);
    }
    if (!candidate)
        return false;
    const bool excluded = (p.y > 60 && p.y < 110 && p.i > 52 && p.i < 100) ||
                          (p.y > 110 && p.y < 120 && p.i > 70 && p.i < 85) ||
                          (p.y > 85 && p.y < 100 && p.i > 45 && p.i < 60);
    return !excluded;
}

bool isDark(const Yi& p)
{
    return (p.y < 30 && p.i > -10 && p.i < 10) || (p.y < 85 && p.i > -5 && p.i < 26);
}

// The first column, from m outwards in steps of `step`, whose count is below
// the limit; -1 when there is none.
int firstBelow(const std::vector<int>& counts, int m, int step, int limit)
{
    for (int k = m; k >= 0 && k < static_cast<int>(counts.size()); k += step) {
        if (counts[k] < limit)
            return k;
    }
    return -1;
}

} // namespace

CDigitalImg::CDigitalImg(const QString& programDir, const QString& workDir)
    : m_programDir(programDir)
    , m_workDir(workDir)
{
    m_convert.bind(programDir);
    auto library = platform::dynlib::Library::load(platform::paths::join(programDir, kHeadCropLibraryName));
    if (library) {
        m_headCropLibrary = std::move(library.value());
        m_headCropLibrary.resolve({{kHeadCropEntryName, &m_headCrop}});
        m_headCropLibrary.resolve({{kHeadCropPixelsEntryName, &m_headCropPixels}});
        m_headCropLibrary.resolve({{kHeadCropTurnedEntryName, &m_headCropTurned}});
    }
}

CDigitalImg::~CDigitalImg()
{
    requestStop();
    waitForRun();
}

QString CDigitalImg::workPicturePath() const
{
    return platform::paths::join(m_workDir, kWorkPictureName);
}

QString CDigitalImg::displayCopyPath() const
{
    return platform::paths::join(m_workDir, kDisplayCopyName);
}

void CDigitalImg::joinFinished()
{
    if (m_thread.joinable() && !m_running.load())
        m_thread.join();
}

bool CDigitalImg::SetJob(const HeadCutJob& job, HeadCutCallback callback)
{
    std::lock_guard lock(m_startMutex);
    if (m_running.load())
        return false;
    joinFinished();
    m_job = job;
    m_callback = std::move(callback);
    return true;
}

int CDigitalImg::Start()
{
    std::lock_guard lock(m_startMutex);
    if (m_running.load())
        return 0;
    joinFinished();
    m_stop = false;
    m_running = true;
    try {
        m_thread = std::thread([this] {
            RunHeadCut(m_job);
            m_running = false;
        });
    } catch (const std::system_error&) {
        m_running = false;
        return 0;
    }
    return 1;
}

void CDigitalImg::requestStop()
{
    m_stop = true;
}

void CDigitalImg::waitForRun()
{
    // The join happens outside the lock, so a callback that calls SetJob or
    // Start meanwhile is refused rather than blocked; the run's own thread
    // (a callback) cannot wait for itself.
    std::thread finishing;
    {
        std::lock_guard lock(m_startMutex);
        if (m_thread.get_id() == std::this_thread::get_id())
            return;
        finishing = std::move(m_thread);
    }
    if (finishing.joinable())
        finishing.join();
}

void CDigitalImg::report(HeadCutProgress& progress)
{
    if (m_callback)
        m_callback(progress);
}

bool CDigitalImg::stopWanted(const HeadCutJob& job) const
{
    return job.stopRequested != 0 || m_stop.load();
}

int CDigitalImg::CountFilesOfKind(const QString& folder, const QString& pattern)
{
    return static_cast<int>(filesOfKind(folder, pattern).size());
}

int CDigitalImg::RunHeadCut(HeadCutJob& job)
{
    const uint8_t kinds = job.fileKinds;
    int count = 1;
    if (!job.singleFile) {
        count = 0;
        if (kinds & kHeadCutBmp)
            count += CountFilesOfKind(job.inputPath, patternOf(kHeadCutBmp));
        if (kinds & kHeadCutJpeg)
            count += CountFilesOfKind(job.inputPath, patternOf(kHeadCutJpeg));
    }
    if (count == 0) {
        m_progress = HeadCutProgress{};
        report(m_progress);
        return 0;
    }
    if (kinds & kHeadCutBmp) {
        job.fileKinds = kHeadCutBmp;
        if (ProcessHeadCutFiles(job, count) == 0)
            return 0;
        job.fileKinds = kinds;
    }
    if (kinds & kHeadCutJpeg) {
        job.fileKinds = kHeadCutJpeg;
        if (ProcessHeadCutFiles(job, count) != 0)
            job.fileKinds = kinds;
    }
    return 0;
}

int CDigitalImg::ProcessHeadCutFiles(HeadCutJob& job, int count)
{
    const uint8_t kind = job.fileKinds;
    QStringList inputs;
    if (job.singleFile) {
        inputs << job.inputPath;
        count = 1;
    } else {
        for (const QString& name : filesOfKind(job.inputPath, patternOf(kind)))
            inputs << job.inputPath + name;
        if (inputs.isEmpty())
            return -1;
    }
    for (int i = 0; i < inputs.size() && i < count; ++i) {
        m_progress = HeadCutProgress{};
        m_progress.state = 0;
        m_progress.fileKind = kind;
        m_progress.path = inputs[i];
        m_progress.fileCount = count;
        m_progress.fileIndex = i;
        m_progress.job = &job;
        report(m_progress);
        if (stopWanted(job)) {
            deleteWorkFiles();
            return 0;
        }
        // A JPEG that needs no turn goes to the head-crop library as it is:
        // the library reads JPEG files itself, and a BMP copy of a camera's
        // picture would only cost a decode and two large writes. A picture
        // that needs a turn is turned in memory and written once.
        const bool byLibrary = job.detectMethod == 2 && m_headCrop != nullptr;
        const bool direct = byLibrary && kind == kHeadCutJpeg && job.rotation > 2;
        const bool turnInMemory = byLibrary && job.rotation <= 2 && (kind != kHeadCutJpeg || m_convert.hasJpgToBmp());
        QString source;
        QString shown;
        const C24BitMap* inMemory = nullptr;
        int turns = 0;
        bool cropped = false;
        if (direct) {
            // The picture itself is what there is to show, and the library
            // decodes of it only what finding and cutting the head need.
            cropped = QFileInfo(inputs[i]).isFile();
            source = shown = inputs[i];
        } else if (turnInMemory && kind == kHeadCutJpeg && m_headCropTurned &&
                   makeTurnedDisplayCopy(inputs[i], job, shown)) {
            // Likewise for a picture to be turned, when only its display
            // copy need be made.
            cropped = true;
            source = inputs[i];
            inMemory = &m_picture;
            turns = 3 - job.rotation;
        } else if (turnInMemory) {
            cropped = makeTurnedWorkPicture(inputs[i], kind, job, shown);
            source = workPicturePath();
            inMemory = m_headCropPixels ? &m_picture : nullptr;
        } else {
            cropped = makeWorkPicture(inputs[i], kind) && rotateWorkPicture(job.rotation);
        }
        // A crop that fails must never leave an earlier crop to be taken for
        // this file's; the input itself is never removed, even when the
        // callback names it as the output.
        if (!job.outputPath.isEmpty() && QFileInfo(job.outputPath) != QFileInfo(inputs[i]))
            QFile::remove(job.outputPath);
        if (cropped && !source.isEmpty())
            cropped = cropByLibrary(job, m_progress, source, shown, inMemory, turns);
        else if (cropped)
            cropped = job.detectMethod == 2 ? cropByLibrary(job, m_progress) : cropBySkin(job, m_progress);
        m_progress.state = 1;
        m_progress.path = inputs[i];
        m_progress.fileIndex = i + 1;
        m_progress.cropped = cropped ? 1 : 0;
        report(m_progress);
    }
    deleteWorkFiles();
    return 1;
}

void CDigitalImg::deleteWorkFiles()
{
    QFile::remove(workPicturePath());
    QFile::remove(displayCopyPath());
}

bool CDigitalImg::makeWorkPicture(const QString& input, uint8_t kind)
{
    const QString work = workPicturePath();
    QFile::remove(work);
    if (kind == kHeadCutJpeg)
        return m_convert.jpgToBmp(input, work);
    return QFile::copy(input, work);
}

namespace {

// The turn a job's rotation asks for (0, 1 or 2).
void turnBy(uint8_t rotation, const C24BitMap& picture, C24BitMap& turned)
{
    if (rotation == 0)
        picture.Rotate270(turned);
    else if (rotation == 1)
        picture.Rotate180(turned);
    else
        picture.Rotate90(turned);
}

} // namespace

bool CDigitalImg::rotateWorkPicture(uint8_t rotation)
{
    if (rotation > 2)
        return true;
    C24BitMap picture;
    if (!picture.LoadBmp(workPicturePath()))
        return false;
    C24BitMap turned;
    turnBy(rotation, picture, turned);
    return turned.SaveBmp(workPicturePath());
}

bool CDigitalImg::makeTurnedWorkPicture(const QString& input, uint8_t kind, const HeadCutJob& job, QString& shown)
{
    const QString work = workPicturePath();
    QFile::remove(work);
    // The same work picture and display copy as converting, turning and
    // resampling through the files gives, without writing the 36 MB work
    // picture twice and reading it three times.
    C24BitMap& turned = m_picture;
    if (kind == kHeadCutJpeg) {
        std::string error;
        // Rotation 0 is three quarter turns clockwise, 2 one.
        if (!codec::decodeJpegTurned(input.toUtf8().constData(), turned.image(), 3 - job.rotation, error))
            return false;
    } else {
        C24BitMap picture;
        if (!picture.LoadBmp(input))
            return false;
        turnBy(job.rotation, picture, turned);
    }
    if (turned.isEmpty())
        return false;
    const int limit = displayLimit(job);
    if (turned.width() > limit) {
        C24BitMap copy;
        ResampleBilinear(turned, copy, limit, turned.height() * limit / turned.width());
        if (!copy.isEmpty() && copy.SaveBmp(displayCopyPath()))
            shown = displayCopyPath();
    }
    // The head-crop library reads the turned picture in memory when it can;
    // the work picture is written only for the library to read or to be shown.
    if (shown.isEmpty() || !m_headCropPixels) {
        if (!turned.SaveBmp(work))
            return false;
        if (shown.isEmpty())
            shown = work;
    }
    return true;
}

bool CDigitalImg::makeTurnedDisplayCopy(const QString& input, const HeadCutJob& job, QString& shown)
{
    std::vector<uint8_t> bytes;
    std::string error;
    int width = 0;
    int height = 0;
    if (!codec::readWholeFile(input.toUtf8().constData(), bytes, codec::kMaxJpegBytes, error) ||
        !codec::readJpegSize(bytes.data(), bytes.size(), width, height, error))
        return false;
    // Rotation 0 is three quarter turns clockwise, 2 one.
    const int turns = 3 - job.rotation;
    if (turns % 2 != 0)
        std::swap(width, height);
    const int limit = displayLimit(job);
    if (width <= limit)
        return false;
    // The smallest decode at least as wide as the display copy, and large
    // enough for the head-crop library to look for the face on.
    const auto decoded = [&](int scale, int side) { return (side + scale - 1) / scale; };
    int scale = 8;
    while (scale > 1 && (decoded(scale, width) < limit || decoded(scale, std::max(width, height)) < HEADCROP_SEEN_SIDE))
        scale /= 2;
    C24BitMap& seen = m_picture;
    if (!codec::decodeJpegTurnedMemory(bytes.data(), bytes.size(), seen.image(), turns, error, scale))
        return false;
    const QString copyPath = displayCopyPath();
    const int copyHeight = height * limit / width;
    if (seen.width() == limit && seen.height() == copyHeight) {
        if (!seen.SaveBmp(copyPath))
            return false;
    } else {
        C24BitMap copy;
        ResampleBilinear(seen, copy, limit, copyHeight);
        if (copy.isEmpty() || !copy.SaveBmp(copyPath))
            return false;
    }
    shown = copyPath;
    return true;
}

bool CDigitalImg::cropBySkin(HeadCutJob& job, HeadCutProgress& progress)
{
    progress.state = 2;
    progress.path = workPicturePath();
    report(progress);
    QPoint origin;
    if (job.outputPath.isEmpty() || !ComputeHeadCrop(workPicturePath(),
                                                     job.outputPath,
                                                     static_cast<float>(job.widthRatio),
                                                     static_cast<float>(job.heightRatio),
                                                     static_cast<float>(job.topRatio),
                                                     origin))
        return false;
    if (job.detectMethod == 0)
        refineCropByEyes(job, origin);
    if (job.outputKind == kHeadCutJpeg && m_convert.hasBmpToJpg())
        m_convert.bmpToJpg(job.outputPath, job.outputPath, 100);
    return true;
}

std::array<float, 3> CDigitalImg::eyeRatiosFor(const HeadCutJob& job)
{
    if (job.eyeRatios != std::array<float, 3>{})
        return job.eyeRatios;
    // An average face is about 2.3 eye distances wide (the skin width the
    // first crop measures) and its crown lies about 2 eye distances above
    // the eye line; the crop keeps the width, height and top margin the job
    // asks for in head widths.
    constexpr double kHeadWidth = 2.3;
    constexpr double kCrownAboveEyes = 2.0;
    const double above = job.topRatio * kHeadWidth + kCrownAboveEyes;
    return {static_cast<float>(job.widthRatio * kHeadWidth),
            static_cast<float>(above),
            static_cast<float>(job.heightRatio * kHeadWidth - above)};
}

void CDigitalImg::refineCropByEyes(const HeadCutJob& job, QPoint firstOrigin)
{
    // Whenever the eyes give no sound second crop (no face square fits the
    // first crop, the ratios leave no area, or the crop lies outside the
    // picture), the first crop stays: it frames the head by the job's ratios.
    QRect crop;
    if (!m_locator.RefineCropByEyes(job.outputPath, crop, eyeRatiosFor(job)) || crop.isEmpty())
        return;
    int width = 0;
    int height = 0;
    if (!ReadBmpSize(workPicturePath(), width, height))
        return;
    // Rows and columns beyond the picture would only repeat its edge.
    crop = crop.translated(firstOrigin).intersected(QRect(0, 0, width, height));
    C24BitMap region;
    if (!crop.isEmpty() && ReadBmpRegion(workPicturePath(), crop.x(), crop.y(), crop.width(), crop.height(), region))
        region.SaveBmp(job.outputPath);
}

int CDigitalImg::displayLimit(const HeadCutJob& job)
{
    return job.resampleChoice ? 1000 : 300;
}

bool CDigitalImg::cropByLibrary(HeadCutJob& job,
                                HeadCutProgress& progress,
                                QString source,
                                const QString& shown,
                                const C24BitMap* inMemory,
                                int turns)
{
    if (source.isEmpty()) {
        int width = 0;
        int height = 0;
        if (!ReadBmpSize(workPicturePath(), width, height) || width <= 0 || height <= 0)
            return false;
        const int limit = displayLimit(job);
        source = workPicturePath();
        progress.path = source;
        if (width > limit && ResampleBmpFile(workPicturePath(), displayCopyPath(), limit, height * limit / width))
            progress.path = displayCopyPath();
    } else {
        progress.path = shown;
    }
    progress.state = 2;
    report(progress);
    if (!m_headCrop || job.outputPath.isEmpty())
        return false;
    const QByteArray work = source.toUtf8();
    const QByteArray output = job.outputPath.toUtf8();
    const QByteArray model = platform::paths::join(m_programDir, kModelFileName).toUtf8();
    // The arguments both entries take after the picture.
    const auto common = std::make_tuple(output.constData(),
                                        model.constData(),
                                        job.photoWidth,
                                        job.photoHeight,
                                        static_cast<float>(job.widthRatio),
                                        static_cast<float>(job.topRatio),
                                        job.jpegQuality,
                                        job.photoDpi);
    int result = HEADCROP_BAD_ARGUMENT;
    if (turns != 0 && m_headCropTurned)
        result = std::apply(
            [&](auto... rest) {
                return m_headCropTurned(work.constData(),
                                        turns,
                                        inMemory ? inMemory->bits() : nullptr,
                                        inMemory ? inMemory->width() : 0,
                                        inMemory ? inMemory->height() : 0,
                                        inMemory ? inMemory->stride() : 0,
                                        rest...);
            },
            common);
    else if (inMemory && m_headCropPixels)
        result = std::apply(
            [&](auto... rest) {
                return m_headCropPixels(
                    inMemory->bits(), inMemory->width(), inMemory->height(), inMemory->stride(), rest...);
            },
            common);
    else
        result =
            std::apply([&](auto... rest) { return m_headCrop(work.constData(), rest..., job.finalFlag, 1); }, common);
    return result == HEADCROP_OK && QFileInfo(job.outputPath).size() > 0;
}

bool CDigitalImg::DetectHead(const QString& bmpPath, int& left, int& right, int& top)
{
    C24BitMap picture;
    if (!picture.LoadBmp(bmpPath))
        return false;
    const int w = picture.width();
    const int h = picture.height();
    std::vector<int> skinPerRow(h, 0);
    std::vector<int> darkPerRow(h, 0);
    std::vector<int> skinPerColumn(w, 0);
    std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 0);

    int sum[3] = {0, 0, 0};
    for (int y = 20; y <= 23; ++y) {
        for (int x = 20; x <= 23; ++x) {
            const uint8_t* p = picture.PixelAt(x, y);
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
        }
    }
    const Yi corner = yiOf(sum[2] / 16, sum[1] / 16, sum[0] / 16);
    const bool lightBackground =
        std::abs(static_cast<int>(corner.y - 150)) < 25 && std::abs(static_cast<int>(corner.i)) < 20;

    const int firstColumn = w / 10;
    const int lastColumn = 9 * w / 10;
    const int rowEnd = 3 * h / 4;
    for (int y = 0; y < rowEnd; ++y) {
        const uint8_t* line = picture.storedRow(h - 1 - y);
        for (int x = firstColumn; x <= lastColumn && x < w; ++x) {
            const uint8_t* p = line + 3 * x;
            const Yi yi = yiOf(p[2], p[1], p[0]);
            if (isSkin(yi, lightBackground)) {
                ++skinPerRow[y];
                ++skinPerColumn[x];
                mask[static_cast<size_t>(y) * w + x] = 1;
            }
            if (isDark(yi))
                ++darkPerRow[y];
        }
    }

    const int m =
        static_cast<int>(std::max_element(skinPerColumn.begin(), skinPerColumn.end()) - skinPerColumn.begin());
    const int half = skinPerColumn[m] * 5 / 10;
    left = firstBelow(skinPerColumn, m, -1, half);
    right = firstBelow(skinPerColumn, m, 1, half);
    // No column passed the half-maximum test (a picture without skin): the
    // head is taken to span the picture, and the band count below, which
    // would find no skin either, does not narrow it to nothing.
    const bool noSkin = left < 0 || right < 0;
    if (noSkin) {
        left = 0;
        right = w - 1;
    }

    auto firstRowAbove = [h](const std::vector<int>& counts) {
        for (int y = 0; y < h; ++y) {
            if (counts[y] > 30)
                return y;
        }
        return 0;
    };
    top = firstRowAbove(darkPerRow);
    if (top < h / 20)
        top = firstRowAbove(skinPerRow);
    if (noSkin)
        return true;

    const int n = (right - left) * 5 / 4;
    const int lastRow = std::min(top + n, h - 1);
    std::vector<int> band(w, 0);
    for (int y = top; y <= lastRow; ++y) {
        const uint8_t* maskRow = mask.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x)
            band[x] += maskRow[x];
    }
    if (const int k = firstBelow(band, m, -1, 20); k >= 0)
        left = k;
    if (const int k = firstBelow(band, m, 1, 20); k >= 0)
        right = k;
    return true;
}

bool CDigitalImg::ComputeHeadCrop(const QString& bmpPath,
                                  const QString& outputPath,
                                  float widthRatio,
                                  float heightRatio,
                                  float topRatio,
                                  QPoint& origin)
{
    int left = 0;
    int right = 0;
    int top = 0;
    int pictureWidth = 0;
    int pictureHeight = 0;
    if (!DetectHead(bmpPath, left, right, top) || !ReadBmpSize(bmpPath, pictureWidth, pictureHeight))
        return false;
    const QRect crop = placeHeadCrop(left, right, top, pictureWidth, pictureHeight, widthRatio, heightRatio, topRatio);
    origin = crop.topLeft();
    if (crop.isEmpty())
        return false;
    C24BitMap region;
    return ReadBmpRegion(bmpPath, crop.x(), crop.y(), crop.width(), crop.height(), region) &&
           region.SaveBmp(outputPath);
}

QRect CDigitalImg::placeHeadCrop(
    int left, int right, int top, int width, int height, float widthRatio, float heightRatio, float topRatio)
{
    // The ratios are single precision and widen to double before they
    // multiply: 1.43f × 100 is 142.99…, so the default crop is 142 wide.
    const double a = widthRatio;
    const double b = heightRatio;
    const double c = topRatio;
    const int f = right - left;
    int x = static_cast<int>((left + right) * 0.5 - f * a * 0.5);
    int y = static_cast<int>(top - f * c);
    int w = static_cast<int>(f * a);
    int h = static_cast<int>(f * b);
    const int W = width;
    const int H = height;
    // clang-format off
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (w < 0) w = 10;
    if (h < 0) h = 10;
    if (x > W) x = W / 2;
    if (y > H) y = H / 2;
    if (w > W) w = W;
    if (h > H) h = H;
    if (w <= 0) w = W / 2;
    if (h <= 0) h = H / 2;
    if (x + w > W) w = W - x;
    if (y + h > H) h = H - y;
    // clang-format on
    // A crop that starts on the right or bottom edge has no area: no crop of
    // nothing is written, and the file counts as not cropped.
    return QRect(x, y, std::max(w, 0), std::max(h, 0));
}

} // namespace snapdesk::imaging
