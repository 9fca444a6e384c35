#include "BmpFormat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::jpgvsbmp {

namespace {

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string osError(const char* what, const char* path)
{
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// Opens a BMP file and reads its two headers; null (with the reason) when
// the file cannot be opened or is shorter than its headers.
FilePtr openWithHeader(const char* path, uint8_t* header, std::string& error)
{
    FilePtr file(std::fopen(path, "rb"));
    if (!file) {
        error = osError("cannot open", path);
        return nullptr;
    }
    if (std::fread(header, 1, kHeaderSize, file.get()) != static_cast<size_t>(kHeaderSize)) {
        error = std::string("BMP header cut short: ") + path;
        return nullptr;
    }
    return file;
}

bool takeHeaders(const uint8_t* header, Bmp24& out, std::string& error)
{
    const int width = readLe32(header + kFileHeaderSize + 4);
    const int height = readLe32(header + kFileHeaderSize + 8);
    if (!checkDimensions(width, height, error))
        return false;
    std::memcpy(out.fileHeader.data(), header, kFileHeaderSize);
    std::memcpy(out.infoHeader.data(), header + kFileHeaderSize, kInfoHeaderSize);
    out.width = width;
    out.height = height;
    out.stride = stride24(width);
    return true;
}

} // namespace

int32_t readLe32(const uint8_t* bytes)
{
    return static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                                uint32_t{bytes[3]} << 24);
}

void writeLe32(uint8_t* bytes, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    bytes[0] = static_cast<uint8_t>(v);
    bytes[1] = static_cast<uint8_t>(v >> 8);
    bytes[2] = static_cast<uint8_t>(v >> 16);
    bytes[3] = static_cast<uint8_t>(v >> 24);
}

void writeLe16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

namespace {

void fillHeaders(FileHeader& file,
                 InfoHeader& info,
                 int width,
                 int height,
                 int dataOffset,
                 int64_t pixelBytes,
                 uint16_t bits,
                 int32_t colours,
                 int32_t resolution)
{
    file.fill(0);
    info.fill(0);
    file[0] = 'B';
    file[1] = 'M';
    writeLe32(file.data() + 2, static_cast<int32_t>(dataOffset + pixelBytes));
    writeLe32(file.data() + 10, dataOffset);
    writeLe32(info.data(), kInfoHeaderSize);
    writeLe32(info.data() + 4, width);
    writeLe32(info.data() + 8, height);
    writeLe16(info.data() + 12, 1);
    writeLe16(info.data() + 14, bits);
    writeLe32(info.data() + 24, resolution);
    writeLe32(info.data() + 28, resolution);
    writeLe32(info.data() + 32, colours);
    writeLe32(info.data() + 36, colours);
}

} // namespace

void fillHeaders24(FileHeader& file, InfoHeader& info, int width, int height)
{
    fillHeaders(
        file, info, width, height, kHeaderSize, int64_t{stride24(width)} * height, 24, 0, kDefaultPixelsPerMetre);
}

void fillHeaders8(FileHeader& file, InfoHeader& info, int width, int height)
{
    fillHeaders(file, info, width, height, kHeaderSize + 1024, int64_t{stride8(width)} * height, 8, 256, 0);
}

Bmp24 Bmp24::blank(int width, int height)
{
    Bmp24 image;
    fillHeaders24(image.fileHeader, image.infoHeader, width, height);
    image.width = width;
    image.height = height;
    image.stride = stride24(width);
    image.pixels.assign(static_cast<size_t>(image.stride) * height, 0);
    return image;
}

bool checkDimensions(int width, int height, std::string& error)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        error = "BMP header gives no usable size: " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    if (int64_t{stride24(width)} * height >= kMaxPixelBytes) {
        error = "BMP picture too large";
        return false;
    }
    return true;
}

bool readBmpSize(const char* path, int& width, int& height, std::string& error)
{
    uint8_t header[kHeaderSize];
    FilePtr file = openWithHeader(path, header, error);
    if (!file)
        return false;
    width = readLe32(header + kFileHeaderSize + 4);
    height = readLe32(header + kFileHeaderSize + 8);
    return true;
}

bool readBmp24(const char* path, Bmp24& out, std::string& error)
{
    uint8_t header[kHeaderSize];
    FilePtr file = openWithHeader(path, header, error);
    if (!file)
        return false;
    Bmp24 image;
    if (!takeHeaders(header, image, error))
        return false;
    image.pixels.resize(static_cast<size_t>(image.stride) * image.height);
    if (std::fread(image.pixels.data(), 1, image.pixels.size(), file.get()) != image.pixels.size()) {
        error = std::string("BMP file shorter than its header says: ") + path;
        return false;
    }
    out = std::move(image);
    return true;
}

bool parseBmp24(const uint8_t* data, size_t size, Bmp24& out, std::string& error)
{
    if (size < static_cast<size_t>(kHeaderSize)) {
        error = "BMP block shorter than its headers";
        return false;
    }
    Bmp24 image;
    if (!takeHeaders(data, image, error))
        return false;
    const size_t bytes = static_cast<size_t>(image.stride) * image.height;
    if (size - kHeaderSize < bytes) {
        error = "BMP block shorter than its header says";
        return false;
    }
    image.pixels.assign(data + kHeaderSize, data + kHeaderSize + bytes);
    out = std::move(image);
    return true;
}

bool writeFileAtomically(const char* path, std::initializer_list<Chunk> chunks, std::string& error)
{
    std::string temp = std::string(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = osError("cannot create a file beside", path);
        return false;
    }
    for (const Chunk& chunk : chunks) {
        const auto* bytes = static_cast<const uint8_t*>(chunk.data);
        size_t done = 0;
        while (done < chunk.size) {
            const ssize_t n = ::write(fd, bytes + done, chunk.size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = osError("cannot write", temp.c_str());
                ::close(fd);
                ::unlink(temp.c_str());
                return false;
            }
            done += static_cast<size_t>(n);
        }
    }
    // mkstemp makes the file owner-only; pictures are ordinary files.
    ::fchmod(fd, 0644);
    if (::close(fd) != 0 || std::rename(temp.c_str(), path) != 0) {
        error = osError("cannot replace", path);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool writeFileAtomically(const char* path, const void* data, size_t size, std::string& error)
{
    return writeFileAtomically(path, {Chunk{data, size}}, error);
}

bool writeBmp24(const char* path, const Bmp24& image, std::string& error)
{
    return writeFileAtomically(path,
                               {Chunk{image.fileHeader.data(), image.fileHeader.size()},
                                Chunk{image.infoHeader.data(), image.infoHeader.size()},
                                Chunk{image.pixels.data(), image.pixels.size()}},
                               error);
}

bool readWholeFile(const char* path, std::vector<uint8_t>& out, size_t maxBytes, std::string& error)
{
    FilePtr file(std::fopen(path, "rb"));
    if (!file) {
        error = osError("cannot open", path);
        return false;
    }
    struct stat info
    {
    };
    if (::fstat(::fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = std::string("not a file: ") + path;
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > maxBytes) {
        error = std::string("file too large: ") + path;
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        error = osError("cannot read", path);
        return false;
    }
    out = std::move(bytes);
    return true;
}

} // namespace platform::jpgvsbmp
