/*
 * Supplies the pictures and start-up settings of the simulated camera. The set-up reader turns the
 * key=value lines of an ini file into a struct of defaults. Both picture getters first call
 * load(), which fills the shot list and the live-view frame together, then does nothing until
 * reset() clears its flag. A change of generated size goes through reset(), so it takes effect at
 * the next use.
 */
#include "SimPictures.h"

#include "platform/paths/Paths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace eossdk {

namespace {

constexpr int FrameSide = 1024;
constexpr int JpegQuality = 85;

QByteArray encodeJpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", JpegQuality);
    return bytes;
}

// A plain portrait: a light background, a face and shoulders, so that the
// pictures look like what the desk photographs.
QImage generatedPortrait(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // For 1024 x 680 the face is centred at (512, 285.6) with radii 163.84 and 176.8; the
    // shoulders start below 285.6 + 159.12, at row 445.
    const double cx = width / 2.0;
    const double cy = height * 0.42;
    const double rx = width * 0.16;
    const double ry = height * 0.26;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double dx = (x - cx) / rx;
            const double dy = (y - cy) / ry;
            QRgb colour = qRgb(235, 240, 248 - (y * 30) / std::max(1, height));
            if (dx * dx + dy * dy <= 1.0)
                colour = qRgb(226, 186, 160);
            else if (y > cy + ry * 0.9 && std::abs(x - cx) < width * 0.35)
                colour = qRgb(40, 50, 70);
            line[x] = colour;
        }
    }
    return image;
}

QStringList jpegFiles(const QString& folder)
{
    QStringList files;
    const QDir dir(folder);
    // Sorting by name fixes the order in which shots are delivered.
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        if (platform::paths::hasExtension(name, u".jpg") || platform::paths::hasExtension(name, u".jpeg"))
            files << dir.filePath(name);
    }
    return files;
}

} // namespace

SimSetup readSimSetup()
{
    SimSetup setup;
    const auto lines = platform::paths::readKeyValueFile(u"sim/eos/camera.ini");
    if (!lines)
        return setup;
    // The file's presence alone connects the camera; a missing or unusable value leaves that
    // field's default.
    setup.present = true;
    for (const auto& [key, value] : *lines) {
        bool ok = false;
        const uint number = value.toUInt(&ok);
        if (key == "subtype" && ok)
            setup.subType = number;
        else if (key == "frameinterval" && ok)
            setup.frameIntervalMs = number;
        else if (key == "product" && !value.isEmpty())
            setup.product = value.left(255).toStdString();
    }
    return setup;
}

void SimPictures::reset()
{
    m_loaded = false;
    m_shots.clear();
    m_frame = {};
}

void SimPictures::setGeneratedSize(int width, int height)
{
    // At least one pixel a side keeps the portrait's divisions away from zero.
    m_generatedWidth = std::clamp(width, 1, 8000);
    m_generatedHeight = std::clamp(height, 1, 8000);
    reset();
}

void SimPictures::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    QStringList files = jpegFiles(platform::paths::inProgramDir(u"sim/eos"));
    // Decided by file names alone: undecodable files in the first folder lead to the generated
    // picture, not to the second folder.
    if (files.isEmpty())
        files = jpegFiles(platform::paths::inProgramDir(u"sim/pictures"));

    QImage first;
    for (const QString& path : std::as_const(files)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        QImage image;
        if (!image.loadFromData(bytes, "JPG"))
            continue;
        if (first.isNull())
            first = image;
        // Shots keep the file's original bytes; only the live-view frame is encoded again.
        m_shots.push_back(std::make_shared<const QByteArray>(bytes));
    }
    // Guarantees at least one shot, which the modulo in shot() depends on.
    if (first.isNull()) {
        first = generatedPortrait(m_generatedWidth, m_generatedHeight);
        m_shots.push_back(std::make_shared<const QByteArray>(encodeJpeg(first)));
    }
    // Shrinks only: 4096 x 2048 becomes 1024 x 512, while a smaller picture keeps its size.
    if (first.width() > FrameSide || first.height() > FrameSide)
        first = first.scaled(FrameSide, FrameSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_frame.jpeg = encodeJpeg(first);
    m_frame.width = first.width();
    m_frame.height = first.height();
}

std::shared_ptr<const QByteArray> SimPictures::shot(int n)
{
    load();
    // With three pictures, n = 4 gives index 1.
    return m_shots[static_cast<size_t>(n) % m_shots.size()];
}

const SimFrame& SimPictures::frame()
{
    // The returned reference is to the member itself, so a later reset() empties what the caller
    // sees.
    load();
    return m_frame;
}

} // namespace eossdk
