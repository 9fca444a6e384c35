// Finishing a cropped photo: fitting its JPEG size into the configured window
// and the transparent-background copy. Both work on files only, on the
// user-interface thread. Their intermediates live in the process's private
// work folder; a step that fails leaves the photo as it was.

#include "TmainFrm.h"
#include "snapdesk/core/PhotoNaming.h"
#include "snapdesk/imaging/ReplaceBKBinding.h"
#include "snapdesk/imaging/TfrmModifyPic.h"
#include "snapdesk/settings/TaboutFrm.h"

#include "platform/paths/Paths.h"
#include "platform/textfile/TextFile.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

namespace snapdesk {

namespace {

using platform::makeError;

// Passes each direction of the fitting makes at most.
constexpr int kFitPasses = 5;
constexpr int kQualityStep = 10;

// 1 KB is 1024 bytes; the size is not rounded. A missing file measures 0.
double sizeInKB(const QString& path)
{
    return static_cast<double>(QFileInfo(path).size()) / 1024.0;
}

// A folder below the photo folder, made (one level) when missing.
platform::Result<QString> ensureFolder(const QString& base, const QString& name)
{
    const QString folder = platform::paths::join(base, name);
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        return makeError(QStringLiteral("cannot create the folder %1").arg(folder));
    return folder;
}

platform::Status failed(QStringView what, const QString& reason)
{
    const QString message = QStringLiteral("%1: %2").arg(what, reason);
    qWarning("snapdesk: %s", qUtf8Printable(message));
    return makeError(message);
}

} // namespace

int TmainFrm::jpegQualitySetting() const
{
    bool ok = false;
    const int quality = m_forms.aboutFrm->edtJpgQuality->text().toInt(&ok);
    return ok ? quality : 100;
}

bool TmainFrm::FitJpegSize(int fromKB, int toKB)
{
    if (limitPhotoSize == 0)
        return true;

    const QString photo = shotFilePath;
    const QString what = QStringLiteral("fitting %1 into %2K to %3K").arg(photo).arg(fromKB).arg(toKB);
    auto fail = [&what](const QString& reason) {
        failed(what, reason);
        return false;
    };
    if (!jpgVSbmp.isLoaded())
        imaging::BindJpgVSbmp(jpgVSbmp, exeDir);

    // Every encoding starts from this one decoded picture. The encodings go
    // to a candidate file; the photo is replaced only by one that fits.
    const auto decoded = platform::paths::freshWorkFile(u"tempBmpOut.bmp");
    if (!decoded)
        return fail(decoded.error().message);
    if (!imaging::ConvertJpgToBmp(jpgVSbmp, photo, *decoded))
        return fail(jpgVSbmp.lastError());
    const auto candidate = platform::paths::freshWorkFile(u"fittedJpeg.jpg");
    if (!candidate)
        return fail(candidate.error().message);

    QString current = photo;
    double size = sizeInKB(current);
    int quality = jpegQualitySetting();

    // Each pass measures before it encodes, so the encoding of a last pass is
    // never measured and never taken.
    auto pass = [&](int step, auto done) {
        for (int i = 0; i < kFitPasses; ++i) {
            size = sizeInKB(current);
            if (done())
                return true;
            quality += step;
            if (!imaging::ConvertBmpToJpg(jpgVSbmp, *decoded, *candidate, quality))
                return fail(jpgVSbmp.lastError());
            current = *candidate;
        }
        return true;
    };
    if (fromKB > size && !pass(kQualityStep, [&] { return fromKB <= size; }))
        return false;
    if (size > toKB && !pass(-kQualityStep, [&] { return size <= toKB; }))
        return false;

    // A size inside the window was measured on `current` as it is now: a pass
    // that encoded without measuring leaves the size it ended on outside.
    if (!(fromKB <= size && size <= toKB))
        return fail(QStringLiteral("it stays at %1K").arg(size, 0, 'f', 1));
    if (current != photo) {
        const auto bytes = platform::textfile::readBytes(current);
        if (!bytes)
            return fail(bytes.error().message);
        if (const auto replaced = platform::textfile::replaceFile(photo, *bytes); !replaced)
            return fail(replaced.error().message);
    }
    return true;
}

platform::Status TmainFrm::MakeTransparentCopy(const QString& photoPath)
{
    const TaboutFrm& about = *m_forms.aboutFrm;
    if (!about.cbTransparent->isChecked())
        return platform::success();
    const QString what = QStringLiteral("transparent-background copy of %1").arg(photoPath);

    // Both libraries are bound before anything is touched: without them the
    // copy is off and the photo stays as it is.
    imaging::JpgVSbmpBinding convert;
    imaging::ReplaceBKBinding replacer;
    if (!convert.bind(exeDir))
        return failed(what, convert.lastError());
    if (!convert.hasJpgToBmp() || !convert.hasBmpToJpg() || !convert.hasJpgToPng())
        return failed(what, QStringLiteral("the image conversion library lacks an entry"));
    if (!replacer.bind(exeDir) || !replacer.hasFillBK())
        return failed(what, replacer.lastError());

    const QString name = PhotoKeyOf(photoPath);
    // Used as the box holds it, untrimmed.
    const QString target = about.Edit1->text();

    const auto decoded = platform::paths::freshWorkFile(u"tempOutTrans.bmp");
    const auto replaced = platform::paths::freshWorkFile(u"replacedBackground.bmp");
    const auto side = platform::paths::freshWorkFile(u"otherColor.bmp");
    for (const auto* file : {&decoded, &replaced, &side}) {
        if (!*file)
            return failed(what, file->error().message);
    }
    if (!convert.jpgToBmp(photoPath, *decoded))
        return failed(what, convert.lastError());

    const bool filled =
        imaging::ReplaceBackground(replacer, *decoded, *replaced, *side, m_forms.frmModifyPic->backgroundSettings());
    const QString fillError = replacer.lastError();
    replacer.unbind();
    QFile::remove(*side);
    if (!filled)
        return failed(what, fillError);

    // The photo as it was goes to the originals first: it is replaced below
    // only once that copy is safely written.
    const auto originals = ensureFolder(target, u"原始照片"_qs);
    if (!originals)
        return failed(what, originals.error().message);
    const auto original = platform::textfile::readBytes(photoPath);
    if (!original)
        return failed(what, original.error().message);
    if (const auto kept =
            platform::textfile::replaceFile(platform::paths::join(*originals, name + u".jpg"_qs), *original);
        !kept)
        return failed(what, kept.error().message);

    const auto transparent = ensureFolder(target, u"透明背景照片"_qs);
    if (!transparent)
        return failed(what, transparent.error().message);
    if (!convert.jpgToPng(*replaced, platform::paths::join(*transparent, name + u".png"_qs)))
        return failed(what, convert.lastError());

    // The saved photo itself, exactly the one given, now carries the new
    // background: encoded aside and put in place whole. Another photo whose
    // name differs only in letter case is another person's.
    const auto encoded = platform::paths::freshWorkFile(u"transparentPhoto.jpg");
    if (!encoded)
        return failed(what, encoded.error().message);
    if (!convert.bmpToJpg(*replaced, *encoded, jpegQualitySetting()))
        return failed(what, convert.lastError());
    const auto result = platform::textfile::readBytes(*encoded);
    QFile::remove(*encoded);
    if (!result)
        return failed(what, result.error().message);
    if (const auto written = platform::textfile::replaceFile(photoPath, *result); !written)
        return failed(what, written.error().message);

    ShowPhoto(photoPath);
    QFile::remove(*replaced);
    return platform::success();
}

} // namespace snapdesk
