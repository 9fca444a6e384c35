#pragma once

#include "C24BitMap.h"
#include "FaceLocator.h"
#include "HeadCutJob.h"
#include "JpgVSbmpBinding.h"

#include "platform/dynlib/Library.h"
#include "platform/headcrop/HeadCrop.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>

namespace snapdesk::imaging {

// The automatic head detection and crop engine. One instance lives as long as
// the capture unit; it binds the image conversion and head-crop libraries
// from the program folder when it is made. A run executes on the engine's own
// thread, which the engine joins: a new run starts only after the previous
// one has ended, and destroying the engine mid-run stops the run before its
// next file and waits for it. Work pictures live in the private work folder.
class CDigitalImg
{
public:
    static constexpr char16_t kHeadCropLibraryName[] = u"libheadcrop.so";
    static constexpr const char* kHeadCropEntryName = "HeadCropByRatio";
    // The same crop on a picture in memory, for a picture the engine turned.
    static constexpr const char* kHeadCropPixelsEntryName = "HeadCropPixelsByRatio";
    // The same crop on a JPEG file as the engine would turn it.
    static constexpr const char* kHeadCropTurnedEntryName = "HeadCropTurnedJpegByRatio";
    static constexpr char16_t kWorkPictureName[] = u"cuttempbmpfile.bmp";
    static constexpr char16_t kDisplayCopyName[] = u"srcresamplepic.bmp";
    static constexpr char16_t kModelFileName[] = u"res.dat";

    // programDir: where the libraries and the head-crop model lie;
    // workDir: the process's private work folder.
    CDigitalImg(const QString& programDir, const QString& workDir);
    virtual ~CDigitalImg();
    CDigitalImg(const CDigitalImg&) = delete;
    CDigitalImg& operator=(const CDigitalImg&) = delete;

    // Copies the job; refused (false) while a run is under way.
    bool SetJob(const HeadCutJob& job, HeadCutCallback callback);
    // Starts a run over the job on the engine's thread: 1 when started, 0 when
    // a run is still under way or the thread could not start.
    int Start();
    // Asks the run to end before its next file, as `stopRequested` does.
    void requestStop();
    // Waits until the run (if any) has ended.
    void waitForRun();
    bool isRunning() const { return m_running.load(); }

    // The thread routine; public so that a caller may run a job on its own
    // thread. Exit code 0.
    int RunHeadCut(HeadCutJob& job);
    // One pass over the files of job.fileKinds: 1 ran to its end, 0 stopped,
    // -1 no file of the kind in folder mode.
    int ProcessHeadCutFiles(HeadCutJob& job, int count);

    static int CountFilesOfKind(const QString& folder, const QString& pattern);
    // Skin-colour head finding on a 24-bit BMP. False when the file cannot be read.
    static bool DetectHead(const QString& bmpPath, int& left, int& right, int& top);
    // DetectHead, then the crop placed by the three ratios, written as a BMP.
    // False (nothing written) when the picture cannot be read or the crop has
    // no area.
    static bool ComputeHeadCrop(const QString& bmpPath,
                                const QString& outputPath,
                                float widthRatio,
                                float heightRatio,
                                float topRatio,
                                QPoint& origin);

    // The crop rectangle for a head found at left, right and top in a
    // picture of width × height; empty when the crop has no area.
    static QRect placeHeadCrop(
        int left, int right, int top, int width, int height, float widthRatio, float heightRatio, float topRatio);

    // Method 0's eye ratios: the job's own, or, when it carries none (the
    // capture worker never sets them), ones that frame the head as the job's
    // head-width ratios do.
    static std::array<float, 3> eyeRatiosFor(const HeadCutJob& job);

    // The image conversion library's Mix2, which the capture worker runs over
    // each shot; false when it is not bound or refuses the file.
    bool Mix2(const QString& sourcePath, const QString& targetPath) { return m_convert.mix2(sourcePath, targetPath); }

    QString workPicturePath() const;
    QString displayCopyPath() const;
    bool hasHeadCropLibrary() const { return m_headCrop != nullptr; }

private:
    using HeadCropFn = int(const char*, const char*, const char*, int, int, float, float, int, int, int, int);

    void report(HeadCutProgress& progress);
    bool stopWanted(const HeadCutJob& job) const;
    bool makeWorkPicture(const QString& input, uint8_t kind);
    bool rotateWorkPicture(uint8_t rotation);
    // Method 2's work picture of an input the job turns, and its display
    // copy, made in memory; `shown` names the one the working report shows.
    bool makeTurnedWorkPicture(const QString& input, uint8_t kind, const HeadCutJob& job, QString& shown);
    // For a camera-sized JPEG the job turns, only the display copy is made,
    // from a DCT-scaled decode (kept in m_picture for the library's face
    // search); false when the turned picture needs none (it is shown itself)
    // or the JPEG cannot be decoded.
    bool makeTurnedDisplayCopy(const QString& input, const HeadCutJob& job, QString& shown);
    static int displayLimit(const HeadCutJob& job);
    bool cropBySkin(HeadCutJob& job, HeadCutProgress& progress);
    // On the work picture, making its display copy; or, when `source` is
    // given, on that file (or on `inMemory`, the same picture in memory; or,
    // with `turns`, the JPEG turned by that many quarter turns clockwise, of
    // which `inMemory` holds a scaled decode), showing `shown`.
    bool cropByLibrary(HeadCutJob& job,
                       HeadCutProgress& progress,
                       QString source = QString(),
                       const QString& shown = QString(),
                       const C24BitMap* inMemory = nullptr,
                       int turns = 0);
    void refineCropByEyes(const HeadCutJob& job, QPoint firstOrigin);
    void deleteWorkFiles();
    void joinFinished();

    QString m_programDir;
    QString m_workDir;
    JpgVSbmpBinding m_convert;
    platform::dynlib::Library m_headCropLibrary;
    HeadCropFn* m_headCrop = nullptr;
    using HeadCropPixelsFn =
        int(const unsigned char*, int, int, int, const char*, const char*, int, int, float, float, int, int);
    HeadCropPixelsFn* m_headCropPixels = nullptr;
    using HeadCropTurnedFn = decltype(HeadCropTurnedJpegByRatio);
    HeadCropTurnedFn* m_headCropTurned = nullptr;
    // Used by the run's thread only.
    FaceLocator m_locator;
    // The picture being cropped, decoded (and turned) in memory; its buffer
    // is kept from shot to shot, as a fresh one would be mapped and faulted
    // in page by page each time.
    C24BitMap m_picture;

    HeadCutJob m_job;
    HeadCutCallback m_callback;
    HeadCutProgress m_progress;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_startMutex;
};

} // namespace snapdesk::imaging
