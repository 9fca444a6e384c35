#pragma once

#include "HeadCropSettings.h"

#include "platform/base/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// headextract.cf: the head-crop record with the preset name and the switches
// of the tools dialog, little-endian, stored through the C runtime's text mode
// (every LF data byte is CR LF on disk). A 0x1A byte is data, not an end of
// file.
namespace common::settings {

// The whole record with the defaults a reader uses for the fields a file
// lacks.
struct HeadExtractRecord
{
    HeadCropSettings crop = HeadCropSettings::defaults();
    QString presetName;
    int32_t autoMove = 0;
    int32_t delaySeconds = 2;
    int32_t multiPhoto = 0;
    // The long form's tail.
    int32_t simpleMode = 0;
    int32_t loadAllData = 1;
    int32_t transparentBackground = 0;
    int32_t idCardReading = 0;
    int32_t autoIntoDb = 0;

    friend bool operator==(const HeadExtractRecord&, const HeadExtractRecord&) = default;
};

enum class HeadExtractForm
{
    Short, // up to the many-photos switch, written by the head-crop page
    Long,  // with the five switches after it, written by the save command
};

// The preset name holds at most this many bytes of GBK.
inline constexpr qsizetype PresetNameMaxBytes = 9;

// The record's data bytes (before text-mode translation). Fails when the
// preset name holds a character GBK cannot hold.
platform::Result<QByteArray> encodeHeadExtract(const HeadExtractRecord& record, HeadExtractForm form);

// Reads the data bytes (after text-mode translation). A field the data does
// not reach keeps its default; a preset-name length that is negative or runs
// past the end ends the record there. A name longer than PresetNameMaxBytes is
// cut to that many bytes on a character boundary.
HeadExtractRecord decodeHeadExtract(QByteArrayView data);

// The record of the file, or nothing when the file does not exist or cannot
// be read.
std::optional<HeadExtractRecord> readHeadExtract(const QString& path);

// Replaces the file whole. Fails, leaving the old file, when it cannot be
// written.
platform::Status writeHeadExtract(const QString& path, const HeadExtractRecord& record, HeadExtractForm form);

} // namespace common::settings
