#include "JpegTurn.h"

#include "BmpFormat.h"
#include "ImageCodec.h"
#include "JpegError.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace platform::jpgvsbmp {

namespace {

// No JPEG packs more pixels than this into one byte (an 8 x 8 block of one
// flat colour takes at least a few bits per component).
constexpr double kPixelsPerByte = 1024;

constexpr long divUp(long a, long b)
{
    return (a + b - 1) / b;
}

// Where the turned picture's blocks come from and how their coefficients
// change, per component.
struct TurnGeometry
{
    JDIMENSION width = 0; // the turned picture
    JDIMENSION height = 0;
    JDIMENSION keptWidth = 0; // of the source: what is left after the cut
    JDIMENSION keptHeight = 0;
};

TurnGeometry geometryOf(const jpeg_decompress_struct& src, int turns)
{
    const JDIMENSION groupWidth = static_cast<JDIMENSION>(src.max_h_samp_factor * DCTSIZE);
    const JDIMENSION groupHeight = static_cast<JDIMENSION>(src.max_v_samp_factor * DCTSIZE);
    TurnGeometry g;
    g.keptWidth = src.image_width;
    g.keptHeight = src.image_height;
    // The source side that is mirrored must be whole block groups.
    if (turns == 1 || turns == 2)
        g.keptHeight -= src.image_height % groupHeight;
    if (turns == 3 || turns == 2)
        g.keptWidth -= src.image_width % groupWidth;
    g.width = turns == 2 ? g.keptWidth : g.keptHeight;
    g.height = turns == 2 ? g.keptHeight : g.keptWidth;
    return g;
}

// One block of the turned picture from its source block: a quarter turn
// clockwise transposes and mirrors left to right (odd columns change sign),
// counter-clockwise transposes and mirrors top to bottom (odd rows), a half
// turn mirrors both ways.
template <int Turns> void turnBlock(const JCOEF* s, JCOEF* d)
{
    for (int k = 0; k < DCTSIZE; ++k) {
        for (int l = 0; l < DCTSIZE; ++l) {
            const JCOEF c = Turns == 2 ? s[k * DCTSIZE + l] : s[l * DCTSIZE + k];
            const bool negate = Turns == 1 ? (l & 1) : Turns == 3 ? (k & 1) : ((k + l) & 1);
            d[k * DCTSIZE + l] = negate ? static_cast<JCOEF>(-c) : c;
        }
    }
}

using BlockTurn = void (*)(const JCOEF*, JCOEF*);

bool runTurn(jpeg_decompress_struct& src,
             jpeg_compress_struct& dst,
             JpegError& jerr,
             const std::vector<uint8_t>& bytes,
             int turns,
             unsigned char** out,
             unsigned long* outSize,
             std::string& error)
{
    if (setjmp(jerr.jump)) {
        error = std::string("JPEG turn failed: ") + jerr.message;
        return false;
    }
    jpeg_mem_src(&src, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&src, TRUE);
    // The size the header claims must fit the bytes there before anything is
    // allocated for it: even an empty block takes a few bits.
    if (!checkDimensions(static_cast<int>(src.image_width), static_cast<int>(src.image_height), error))
        return false;
    if (static_cast<double>(src.image_width) * src.image_height > static_cast<double>(bytes.size()) * kPixelsPerByte) {
        error = "JPEG turn: the header claims more picture than the file holds";
        return false;
    }
    const TurnGeometry g = geometryOf(src, turns);
    if (g.keptWidth == 0 || g.keptHeight == 0 || src.num_components > MAX_COMPONENTS) {
        error = "JPEG turn: the picture is too small to turn whole";
        return false;
    }
    const bool quarter = turns != 2;
    const int dstMaxH = quarter ? src.max_v_samp_factor : src.max_h_samp_factor;
    const int dstMaxV = quarter ? src.max_h_samp_factor : src.max_v_samp_factor;

    // The turned picture's coefficient arrays come from the source's memory
    // manager and must be asked for before the source's are read.
    jvirt_barray_ptr turned[MAX_COMPONENTS] = {};
    for (int ci = 0; ci < src.num_components; ++ci) {
        const jpeg_component_info& c = src.comp_info[ci];
        const int h = quarter ? c.v_samp_factor : c.h_samp_factor;
        const int v = quarter ? c.h_samp_factor : c.v_samp_factor;
        const auto blocksAcross =
            static_cast<JDIMENSION>(divUp(divUp(static_cast<long>(g.width) * h, dstMaxH), DCTSIZE));
        const auto blocksDown =
            static_cast<JDIMENSION>(divUp(divUp(static_cast<long>(g.height) * v, dstMaxV), DCTSIZE));
        turned[ci] = (*src.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&src),
                                                     JPOOL_IMAGE,
                                                     FALSE,
                                                     static_cast<JDIMENSION>(divUp(blocksAcross, h) * h),
                                                     static_cast<JDIMENSION>(divUp(blocksDown, v) * v),
                                                     static_cast<JDIMENSION>(v));
    }
    jvirt_barray_ptr* source = jpeg_read_coefficients(&src);
    if (jerr.mgr.num_warnings > 0) {
        error = "JPEG turn: the picture's data ends early";
        return false;
    }

    jpeg_copy_critical_parameters(&src, &dst);
    dst.image_width = g.width;
    dst.image_height = g.height;
    if (quarter) {
        // Transposed blocks need transposed quantisation tables.
        for (int ci = 0; ci < dst.num_components; ++ci)
            std::swap(dst.comp_info[ci].h_samp_factor, dst.comp_info[ci].v_samp_factor);
        for (JQUANT_TBL* table : dst.quant_tbl_ptrs) {
            if (table == nullptr)
                continue;
            for (int k = 0; k < DCTSIZE; ++k) {
                for (int l = k + 1; l < DCTSIZE; ++l)
                    std::swap(table->quantval[k * DCTSIZE + l], table->quantval[l * DCTSIZE + k]);
            }
        }
    }
    jpeg_mem_dest(&dst, out, outSize);
    jpeg_write_coefficients(&dst, turned);

    const BlockTurn turn = turns == 1 ? &turnBlock<1> : turns == 3 ? &turnBlock<3> : &turnBlock<2>;
    for (int ci = 0; ci < dst.num_components; ++ci) {
        const jpeg_component_info& sc = src.comp_info[ci];
        const jpeg_component_info& dc = dst.comp_info[ci];
        // Source blocks within the kept part, along the mirrored sides.
        const auto keptAcross = static_cast<JDIMENSION>(
            divUp(static_cast<long>(g.keptWidth) * sc.h_samp_factor, src.max_h_samp_factor) / DCTSIZE);
        const auto keptDown = static_cast<JDIMENSION>(
            divUp(static_cast<long>(g.keptHeight) * sc.v_samp_factor, src.max_v_samp_factor) / DCTSIZE);
        // The encoder reads whole block groups: the rows below the picture
        // that fill its last group are written too, as empty blocks.
        const auto rows = static_cast<JDIMENSION>(divUp(dc.height_in_blocks, dc.v_samp_factor) * dc.v_samp_factor);
        const auto across = static_cast<JDIMENSION>(divUp(dc.width_in_blocks, dc.h_samp_factor) * dc.h_samp_factor);
        for (JDIMENSION by = 0; by < rows; ++by) {
            JBLOCKARRAY row =
                (*src.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&src), turned[ci], by, 1, TRUE);
            if (by >= dc.height_in_blocks) {
                std::memset(row[0], 0, sizeof(JBLOCK) * across);
                continue;
            }
            for (JDIMENSION bx = dc.width_in_blocks; bx < across; ++bx)
                std::memset(row[0][bx], 0, sizeof(JBLOCK));
            for (JDIMENSION bx = 0; bx < dc.width_in_blocks; ++bx) {
                JDIMENSION sx = 0;
                JDIMENSION sy = 0;
                if (turns == 1) {
                    sx = by;
                    sy = keptDown - 1 - bx;
                } else if (turns == 3) {
                    sx = keptAcross - 1 - by;
                    sy = bx;
                } else {
                    sx = keptAcross - 1 - bx;
                    sy = keptDown - 1 - by;
                }
                JBLOCKARRAY from =
                    (*src.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&src), source[ci], sy, 1, FALSE);
                turn(from[0][sx], row[0][bx]);
            }
        }
    }
    jpeg_finish_compress(&dst);
    jpeg_finish_decompress(&src);
    return true;
}

} // namespace

bool turnJpegFile(const char* path, int quarterTurnsClockwise, std::string& error)
{
    const int turns = ((quarterTurnsClockwise % 4) + 4) % 4;
    if (turns == 0)
        return true;
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes, kMaxJpegBytes, error))
        return false;
    if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) {
        error = "not a JPEG file";
        return false;
    }
    jpeg_decompress_struct src{};
    jpeg_compress_struct dst{};
    JpegError jerr{};
    src.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = onJpegError;
    jerr.mgr.emit_message = onJpegMessage;
    dst.err = &jerr.mgr;
    jpeg_create_decompress(&src);
    jpeg_create_compress(&dst);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    bool ok = runTurn(src, dst, jerr, bytes, turns, &out, &outSize, error);
    jpeg_destroy_compress(&dst);
    jpeg_destroy_decompress(&src);
    if (ok)
        ok = writeFileAtomically(path, out, outSize, error);
    std::free(out);
    return ok;
}

} // namespace platform::jpgvsbmp
