#include "ImagingTestSupport.h"

#include "tests/support/TestData.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>

namespace bmp = platform::jpgvsbmp;

namespace imagingtest {

LoadedLibrary::LoadedLibrary(const char* fileName)
    : m_path(QDir(testsupport::appTemplateDir()).filePath(QString::fromLatin1(fileName)).toStdString())
{
    m_handle = ::dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        ADD_FAILURE() << "cannot load " << m_path << ": " << ::dlerror();
}

LoadedLibrary::~LoadedLibrary()
{
    if (m_handle)
        ::dlclose(m_handle);
}

void* LoadedLibrary::entry(const char* name) const
{
    void* symbol = m_handle ? ::dlsym(m_handle, name) : nullptr;
    if (!symbol)
        ADD_FAILURE() << "no entry " << name << " in " << m_path;
    return symbol;
}

std::vector<std::string> definedExports(const std::string& libraryPath)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"),
             {QStringLiteral("-D"), QStringLiteral("--defined-only"), QString::fromStdString(libraryPath)});
    if (!nm.waitForFinished(30000) || nm.exitCode() != 0) {
        ADD_FAILURE() << "nm failed on " << libraryPath;
        return {};
    }
    std::vector<std::string> names;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() == 3 && parts[1] == "T") {
            QByteArray name = parts[2];
            if (const int at = name.indexOf('@'); at >= 0)
                name.truncate(at);
            names.push_back(name.toStdString());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bmp::Bmp24 patternPicture(int width, int height)
{
    bmp::Bmp24 image = bmp::Bmp24::blank(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            setPixel(image,
                     x,
                     y,
                     {static_cast<uint8_t>(x * 7 + y * 3),
                      static_cast<uint8_t>(x * 5 + y * 11 + 40),
                      static_cast<uint8_t>(x * 13 + y + 90)});
        }
    }
    return image;
}

std::array<uint8_t, 3> pixel(const bmp::Bmp24& image, int x, int y)
{
    const uint8_t* p = image.row(image.height - 1 - y) + 3 * x;
    return {p[0], p[1], p[2]};
}

void setPixel(bmp::Bmp24& image, int x, int y, std::array<uint8_t, 3> bgr)
{
    uint8_t* p = image.row(image.height - 1 - y) + 3 * x;
    p[0] = bgr[0];
    p[1] = bgr[1];
    p[2] = bgr[2];
}

bmp::Bmp24 fromQImage(const QImage& image)
{
    // Pixel by pixel rather than through QImage::convertToFormat, which works
    // on pooled threads the thread sanitizer cannot see into.
    bmp::Bmp24 out = bmp::Bmp24::blank(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* dst = out.row(image.height() - 1 - y);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            dst[3 * x] = static_cast<uint8_t>(qBlue(c));
            dst[3 * x + 1] = static_cast<uint8_t>(qGreen(c));
            dst[3 * x + 2] = static_cast<uint8_t>(qRed(c));
        }
    }
    return out;
}

QImage toQImage(const bmp::Bmp24& image)
{
    QImage out(image.width, image.height, QImage::Format_RGB888);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* src = image.row(image.height - 1 - y);
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < image.width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray toUtf8(const QString& path)
{
    return path.toUtf8();
}

namespace {

// Calls f(difference) for every channel of every pixel of two pictures of one size.
template <typename F> void forEachDifference(const bmp::Bmp24& a, const bmp::Bmp24& b, F f)
{
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const auto p = pixel(a, x, y);
            const auto q = pixel(b, x, y);
            for (int c = 0; c < 3; ++c)
                f(std::abs(p[c] - q[c]));
        }
    }
}

} // namespace

int maxDifference(const bmp::Bmp24& a, const bmp::Bmp24& b)
{
    if (a.width != b.width || a.height != b.height)
        return 256;
    int worst = 0;
    forEachDifference(a, b, [&](int d) { worst = std::max(worst, d); });
    return worst;
}

double meanDifference(const bmp::Bmp24& a, const bmp::Bmp24& b)
{
    if (a.width != b.width || a.height != b.height)
        return 256;
    double total = 0;
    forEachDifference(a, b, [&](int d) { total += d; });
    return total / (3.0 * a.width * a.height);
}

} // namespace imagingtest
