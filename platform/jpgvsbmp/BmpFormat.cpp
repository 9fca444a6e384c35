/*
 * Reads, checks and writes 24-bit BMP pictures, and holds the file helpers that the image codecs
 * also use. Both readers, from a path and from memory, pass the 54 header bytes through the same
 * check, which fixes the stride and the pixel offset before the rows are copied bottom-up as
 * stored. Results are built in a local picture or buffer and moved to the caller at the end.
 * Writing goes the other way: headers and rows are handed as chunks to one routine that fills a
 * temporary file and renames it. Failures come back as false, or a null file handle inside, with
 * the reason in the error string.
 */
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

// Lets unique_ptr close the file on every return path. It calls the deleter for non-null pointers
// alone, so a failed fopen never reaches fclose.
struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Reads errno while building the text, so it must run straight after the failing call, before a
// close or unlink can overwrite the reason.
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

uint16_t readLe16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// Checks the headers against the one layout and against the size of the
// whole file, before any pixel memory is taken; on success `out` holds the
// headers and the size, and dataOffset where the pixel rows start. Pixels
// further on than 54 bytes (a longer info header) are read from there, and
// the headers kept describe the one layout, so that writing the picture back
// gives a file of that layout.
bool takeHeaders(const uint8_t* header, uint64_t fileSize, Bmp24& out, int64_t& dataOffset, std::string& error)
{
    const int width = readLe32(header + kFileHeaderSize + 4);
    const int height = readLe32(header + kFileHeaderSize + 8);
    // Must come before the stride is worked out: with the width at most 32768, three times the
    // width stays well inside an int. A negative height, which marks top-down rows, is refused
    // here too.
    if (!checkDimensions(width, height, error))
        return false;
    const uint16_t bits = readLe16(header + kFileHeaderSize + 14);
    const int32_t compression = readLe32(header + kFileHeaderSize + 16);
    if (bits != 24 || compression != 0) {
        error = "BMP is not the uncompressed 24 bits per pixel layout: " + std::to_string(bits) +
                " bits, compression " + std::to_string(compression);
        return false;
    }
    // The offset is an unsigned field. Going through uint32_t keeps a value with the top bit set
    // large and positive in the 64-bit variable, so that the size test below refuses it instead of
    // seeing a negative offset.
    dataOffset = static_cast<uint32_t>(readLe32(header + 10));
    if (dataOffset < kHeaderSize) {
        error = "BMP pixel data would start inside the headers";
        return false;
    }
    const int64_t pixelBytes = int64_t{stride24(width)} * height;
    // A 10 x 2 picture has a stride of 32 and 64 pixel bytes, so with offset 54 the file needs at
    // least 118 bytes. Bytes beyond that are allowed and ignored.
    if (static_cast<uint64_t>(dataOffset + pixelBytes) > fileSize) {
        error = "BMP file shorter than its header says";
        return false;
    }
    std::memcpy(out.fileHeader.data(), header, kFileHeaderSize);
    std::memcpy(out.infoHeader.data(), header + kFileHeaderSize, kInfoHeaderSize);
    // These three fields are rewritten after the copy because the source may have had a longer
    // info header or a gap before its pixels. The other fields, among them the resolution that
    // dpiOf reads, stay as the source had them.
    writeLe32(out.fileHeader.data() + 2, static_cast<int32_t>(kHeaderSize + pixelBytes));
    writeLe32(out.fileHeader.data() + 10, kHeaderSize);
    writeLe32(out.infoHeader.data(), kInfoHeaderSize);
    out.width = width;
    out.height = height;
    out.stride = stride24(width);
    return true;
}

} // namespace

// Each byte is widened to unsigned before the shift, as a top byte of 0x80 or more would not fit a
// signed int. The bytes 12 0B 00 00 give 2834, and four FF bytes give -1.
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

// Common to both depths. Everything is zeroed first, so fields not set below, such as the
// compression, read as 0. The file size is the offset plus the pixel bytes: 54 + 64 = 118 for a
// 24-bit picture of 10 x 2.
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

// The extra 1024 bytes are room for 256 palette entries of four bytes, which the caller has to
// supply between headers and pixels. For 10 x 2 the stride is 12, the pixels start at 1078 and the
// file size is 1102.
void fillHeaders8(FileHeader& file, InfoHeader& info, int width, int height)
{
    fillHeaders(file, info, width, height, kHeaderSize + 1024, int64_t{stride8(width)} * height, 8, 256, 0);
}

// The size is not checked here, so callers pass one that is positive and within the limits of
// checkPictureSize.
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
    return checkPictureSize(width, height, "BMP", error);
}

// Takes 64-bit sizes so that a decoder's unsigned dimensions arrive unchanged.
bool checkPictureSize(int64_t width, int64_t height, const char* kind, std::string& error)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width <= 0 || height <= 0) {
        error = std::string(kind) + " header gives no usable size: " + size;
        return false;
    }
    // The side tests come first, so the cast to int is reached only by widths that fit. The byte
    // limit then bites on its own: 32768 x 21845 passes with 2147450880 bytes, while one more row
    // exceeds it.
    if (width > kMaxSide || height > kMaxSide ||
        int64_t{stride24(static_cast<int>(width))} * height >= kMaxPixelBytes) {
        error = std::string(kind) + " picture too large: " + size;
        return false;
    }
    return true;
}

// Hands on the two numbers as stored, without checkDimensions, and does not look at depth or
// compression.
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
    struct stat info
    {
    };
    // Asks the open handle rather than the path, so the size belongs to the very file being read.
    if (::fstat(::fileno(file.get()), &info) != 0) {
        error = osError("cannot read", path);
        return false;
    }
    Bmp24 image;
    int64_t dataOffset = 0;
    if (!takeHeaders(header, static_cast<uint64_t>(info.st_size), image, dataOffset, error)) {
        error += std::string(": ") + path;
        return false;
    }
    image.pixels.resize(static_cast<size_t>(image.stride) * image.height);
    // The header read left the position at byte 54, but the pixels may start later. The read is
    // still checked, since the file can shrink or fail after its size was taken.
    if (std::fseek(file.get(), static_cast<long>(dataOffset), SEEK_SET) != 0 ||
        std::fread(image.pixels.data(), 1, image.pixels.size(), file.get()) != image.pixels.size()) {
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
    int64_t dataOffset = 0;
    if (!takeHeaders(data, size, image, dataOffset, error))
        return false;
    const size_t bytes = static_cast<size_t>(image.stride) * image.height;
    // takeHeaders has already compared offset plus pixel bytes with the block's size, so this
    // range lies inside it. The pixels are copied, and the caller's block is not needed
    // afterwards.
    image.pixels.assign(data + dataOffset, data + dataOffset + bytes);
    out = std::move(image);
    return true;
}

bool writeFileAtomically(const char* path, std::initializer_list<Chunk> chunks, std::string& error)
{
    // The temporary file sits beside the target because rename cannot move a file across file
    // systems. mkstemp replaces the six X characters in this string, so it then holds the real
    // name.
    std::string temp = std::string(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = osError("cannot create a file beside", path);
        return false;
    }
    for (const Chunk& chunk : chunks) {
        const auto* bytes = static_cast<const uint8_t*>(chunk.data);
        size_t done = 0;
        // One write may take only part of the data: if 60 of 100 bytes go out, the next round
        // sends the remaining 40 from there. An interrupted call is repeated, and an empty chunk
        // writes nothing.
        while (done < chunk.size) {
            const ssize_t n = ::write(fd, bytes + done, chunk.size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // The message is made before close and unlink, which could change errno.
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
    // Some write errors show up only at close, so a failed close skips the rename and leaves the
    // old target in place.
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

// Writes the headers as they stand, so they must already agree with the picture's size and its
// padded rows.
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
    // Folders and pipes are refused because their reported size does not tell how many bytes can
    // be read.
    if (::fstat(::fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = std::string("not a file: ") + path;
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > maxBytes) {
        error = std::string("file too large: ") + path;
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    // An empty file succeeds with an empty result, and the read is skipped because an empty
    // vector's data pointer may be null.
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        error = osError("cannot read", path);
        return false;
    }
    out = std::move(bytes);
    return true;
}

} // namespace platform::jpgvsbmp
