#pragma once

#include "snapdesk/imaging/TfrmModifyPic.h"
#include "snapdesk/settings/TaboutFrm.h"
#include "snapdesk/shell/TmainFrm.h"
#include "tests/platform/headcrop/Portraits.h"
#include "tests/platform/jpgvsbmp/ImagingTestSupport.h"
#include "tests/snapdesk/ImagingForms.h"
#include "tests/support/TestData.h"

#include "platform/jpgvsbmp/ImageCodec.h"
#include "platform/paths/Paths.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace editortest {

namespace bmp = platform::jpgvsbmp;

// The program's forms with the image libraries and the photo folder
// "photos". A test writes a shot and a photo, then opens the editor on them as
// the main window's modify command does.
class Editor : public testsupport::ImagingForms
{
protected:
    snapdesk::TfrmModifyPic& editor() { return *m_app->forms().frmModifyPic; }

    static void writeJpeg(const QString& path, const QImage& image, int quality = 95)
    {
        std::string error;
        ASSERT_TRUE(bmp::encodeJpeg(imagingtest::toUtf8(path).constData(),
                                    imagingtest::fromQImage(image.convertToFormat(QImage::Format_RGB888)),
                                    quality,
                                    72,
                                    error))
            << error;
    }

    // A portrait shot with green marks on the chin and cheeks.
    portraits::Portrait writePortraitShot(int width = 640, int height = 480)
    {
        portraits::PortraitSpec spec;
        spec.width = width;
        spec.height = height;
        spec.faceShare = 0.3;
        portraits::Portrait portrait = portraits::makePortrait(portraits::samplePortrait(), spec);
        portraits::drawMarkers(portrait.image, portrait.points, 8);
        writeJpeg(shotPath(), portrait.image);
        return portrait;
    }

    // A shot of four plain quarters: red top left, green top right, blue
    // bottom left, yellow bottom right.
    void writeQuarterShot(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB888);
        QPainter painter(&image);
        painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
        painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
        painter.fillRect(0, height / 2, width / 2, height - height / 2, Qt::blue);
        painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::yellow);
        painter.end();
        writeJpeg(shotPath(), image);
    }

    // The saved photo: a plain grey ID photo of the default size.
    void writePhoto(const QString& name = u"A01.jpg"_qs)
    {
        QImage image(248, 330, QImage::Format_RGB888);
        image.fill(QColor(128, 128, 128));
        writeJpeg(m_photos + name, image);
    }

    QString shotPath() const { return m_folder.filePath(u"_temp_shotoriginal_pic.jpg"); }

    // Opens the editor on photos/<name> as the modify command does; `operate`
    // works it while it is shown. Returns the dialog's result.
    int open(std::function<void(snapdesk::TfrmModifyPic&)> operate, const QString& name = u"A01.jpg"_qs)
    {
        snapdesk::TfrmModifyPic& e = editor();
        e.photoName = name;
        e.photoPath = m_photos + name;
        e.fullShotPath = shotPath();
        e.exeDir = m_folder.path() + u"/"_qs;
        e.photoWidth = 248;
        e.photoHeight = 330;
        e.jpegQuality = 90;
        e.optimizeSettings = main().PhotoOptimizeSettings;
        m_s.dialogs.next([operate](QDialog& dialog) {
            operate(static_cast<snapdesk::TfrmModifyPic&>(dialog));
            return testsupport::resultOf(dialog);
        });
        return e.showModalDialog();
    }

    QString workFile(QStringView name) const { return platform::paths::join(platform::paths::workDir().value(), name); }

    // The shown result as the editor would save it.
    QImage shownResult() { return QImage(workFile(u"mod_showpic.bmp")); }
};

// Whether a colour is within what JPEG coding changes of another.
inline bool near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace editortest
