/*
 * Supplies the simulated camera with its settings and pictures from the sim folder beside the
 * executable. Settings are looked up by key in an ini file. A capture takes the next usable JPEG
 * from the pictures folder in turn, and when there is none a simple portrait is drawn and
 * compressed in memory, so a capture always has an image to work with.
 */
#include "SimPictures.h"

#include "platform/paths/Paths.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <jpeglib.h>

namespace chipsim {

namespace fs = std::filesystem;

// Ends in a slash because callers append file names directly.
std::string simFolder()
{
    return platform::paths::exeDir().toStdString() + "sim/";
}

// Reads the file afresh on each call, so edits take effect without a restart. The first line with
// the key wins; a missing file, a missing key or a value that is no number gives the fallback.
int simSetting(const std::string& key, int fallback)
{
    std::ifstream in(simFolder() + "usbcam.ini");
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = line.substr(0, eq);
        // Strips all white space from the key, so "busyReads = 5" matches; std::stoi skips the
        // blank before the number itself.
        name.erase(std::remove_if(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c); }),
                   name.end());
        if (name != key)
            continue;
        try {
            return std::stoi(line.substr(eq + 1));
        } catch (...) {
            return fallback;
        }
    }
    return fallback;
}

namespace {

bool isJpegName(const fs::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".jpg" || ext == ".jpeg";
}

std::vector<uint8_t> readWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// Picks by n modulo the file count: with three files, n = 4 takes the second. Files that are empty
// or cannot be read are passed over for the next in order.
std::vector<uint8_t> pictureForCapture(uint32_t n)
{
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code, a missing folder gives an empty loop instead of an exception.
    for (const auto& entry : fs::directory_iterator(simFolder() + "pictures", ec)) {
        if (entry.is_regular_file(ec) && isJpegName(entry.path()))
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the same n give the same picture on each run.
    std::sort(files.begin(), files.end());
    for (size_t tried = 0; tried < files.size(); ++tried) {
        std::vector<uint8_t> data = readWhole(files[(n + tried) % files.size()]);
        if (!data.empty())
            return data;
    }
    return generatedPortrait(480, 640);
}

std::vector<uint8_t> generatedPortrait(int width, int height)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows this buffer itself, and the caller has to free it.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that must be set first, and the quality
    // after, or it would be overwritten.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);

    // A skin-toned head over darker shoulders on a pale blue ground: enough
    // for the head finder to have something to find.
    const double headX = width / 2.0, headY = height * 0.38;
    // At 480 by 640 the head is an ellipse centred on (240, 243) with radii 96 and 128, so it ends
    // near row 371, above the shoulders, which start at row 397 and widen downwards.
    const double headRx = width * 0.2, headRy = height * 0.2;
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    // jpeg_write_scanlines advances next_scanline, which ends the loop; one row buffer is enough
    // because each row is consumed at once.
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            unsigned char* px = &row[static_cast<size_t>(x) * 3];
            const double dx = (x - headX) / headRx, dy = (y - headY) / headRy;
            const bool head = dx * dx + dy * dy <= 1.0;
            const bool shoulders =
                y > height * 0.62 && std::abs(x - headX) < width * (0.2 + (y - height * 0.62) / height);
            if (head) {
                px[0] = 224, px[1] = 182, px[2] = 150;
            } else if (shoulders) {
                px[0] = 40, px[1] = 50, px[2] = 70;
            } else {
                px[0] = 200, px[1] = 220, px[2] = 240;
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);

    // The final size is known only after jpeg_finish_compress, and the bytes must be copied before
    // the buffer is freed.
    std::vector<uint8_t> data(buffer, buffer + size);
    std::free(buffer);
    return data;
}

} // namespace chipsim
