#pragma once

#include "snapdesk/imaging/HeadCutJob.h"

// A head-cut job as the capture worker fills it for one shot, with the ID
// photo preset the settings dialog's defaults give (358 x 441 at 350 dpi,
// ratios 1.54, 1.90 and 0.05). Shared by the engine's tests and benchmarks.
namespace imagingtest {

inline snapdesk::imaging::HeadCutJob captureJob(const QString& inputPath, uint8_t kinds, int method)
{
    snapdesk::imaging::HeadCutJob job;
    job.singleFile = 1;
    job.inputPath = inputPath;
    job.fileKinds = kinds;
    job.outputKind = 2;
    job.rotation = 3;
    job.detectMethod = method;
    job.widthRatio = 1.54f;
    job.heightRatio = 1.9f;
    job.topRatio = 0.05f;
    job.jpegQuality = 90;
    job.photoWidth = 358;
    job.photoHeight = 441;
    job.photoDpi = 350;
    job.finalFlag = 1;
    return job;
}

} // namespace imagingtest
