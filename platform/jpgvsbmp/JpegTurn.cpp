#include "JpegTurn.h"

#include "BmpFormat.h"
#include "ImageCodec.h"
#include "JpegError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>
#include <vector>

namespace platform::jpgvsbmp {

namespace {

// No JPEG packs more pixels than this into one byte (an 8 x 8 block of one
// flat colour takes at least a few bits per component).
constexpr double kPixelsPerByte = 1024;
// Block rows of the turned picture written together.
constexpr JDIMENSION kBandRows = 16;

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
#if defined(__SSE2__)
    static_assert(DCTSIZE == 8 && sizeof(JCOEF) == 2);
    __m128i r[DCTSIZE];
    for (int k = 0; k < DCTSIZE; ++k)
        r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k * DCTSIZE));
    if constexpr (Turns != 2) {
        // Transposed in three rounds of interleaving 16-, 32- and 64-bit lanes.
        __m128i t[DCTSIZE];
        for (int k = 0; k < DCTSIZE; k += 2) {
            t[k / 2] = _mm_unpacklo_epi16(r[k], r[k + 1]);
            t[k / 2 + 4] = _mm_unpackhi_epi16(r[k], r[k + 1]);
        }
        __m128i u[DCTSIZE];
        for (int half = 0; half < 2; ++half) {
            const __m128i* a = t + 4 * half;
            u[4 * half + 0] = _mm_unpacklo_epi32(a[0], a[1]);
            u[4 * half + 1] = _mm_unpackhi_epi32(a[0], a[1]);
            u[4 * half + 2] = _mm_unpacklo_epi32(a[2], a[3]);
            u[4 * half + 3] = _mm_unpackhi_epi32(a[2], a[3]);
        }
        for (int k = 0; k < 4; ++k) {
            // Two columns each: rows 0-3 in u[low], rows 4-7 in u[low + 2].
            const int low = k < 2 ? k : k + 2;
            r[2 * k] = _mm_unpacklo_epi64(u[low], u[low + 2]);
            r[2 * k + 1] = _mm_unpackhi_epi64(u[low], u[low + 2]);
        }
    }
    // A lane changes sign where the mask is all ones: (x ^ m) - m.
    const __m128i oddLanes = _mm_set_epi16(-1, 0, -1, 0, -1, 0, -1, 0);
    for (int k = 0; k < DCTSIZE; ++k) {
        __m128i mask = _mm_setzero_si128();
        if constexpr (Turns == 1)
            mask = oddLanes;
        else if constexpr (Turns == 3)
            mask = (k & 1) ? _mm_set1_epi16(-1) : mask;
        else
            mask = (k & 1) ? _mm_xor_si128(oddLanes, _mm_set1_epi16(-1)) : oddLanes;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k * DCTSIZE), _mm_sub_epi16(_mm_xor_si128(r[k], mask), mask));
    }
#else
    for (int k = 0; k < DCTSIZE; ++k) {
        for (int l = 0; l < DCTSIZE; ++l) {
            const JCOEF c = Turns == 2 ? s[k * DCTSIZE + l] : s[l * DCTSIZE + k];
            const bool negate = Turns == 1 ? (l & 1) : Turns == 3 ? (k & 1) : ((k + l) & 1);
            d[k * DCTSIZE + l] = negate ? static_cast<JCOEF>(-c) : c;
        }
    }
#endif
}

using BlockTurn = void (*)(const JCOEF*, JCOEF*);

// The turned picture is made a band of block rows at a time, when the
// encoder asks for the band's rows: the band is still in the cache when the
// encoder codes it, and the turned coefficients never take a picture's worth
// of memory. The encoder reaches the turned picture's coefficient arrays
// only through its memory manager's access call, which is ours while it
// runs; the arrays it is handed are these components.
struct LazyTurn
{
    struct Component
    {
        JBLOCKARRAY band = nullptr; // kBandRows rows of `across` blocks
        JDIMENSION bandStart = 0;   // the turned picture's row in band[0]
        bool bandHeld = false;
        JDIMENSION across = 0;     // blocks in a row, in whole block groups
        JDIMENSION rows = 0;       // rows the encoder reads, in whole block groups
        JDIMENSION keptAcross = 0; // source blocks within the kept part
        JDIMENSION keptDown = 0;
    };

    jpeg_decompress_struct* src = nullptr;
    jpeg_compress_struct* dst = nullptr;
    jvirt_barray_ptr* source = nullptr;
    int turns = 0;
    BlockTurn turn = nullptr;
    Component components[MAX_COMPONENTS];
    JBLOCKARRAY (*access)(j_common_ptr, jvirt_barray_ptr, JDIMENSION, JDIMENSION, boolean) = nullptr;

    jvirt_barray_ptr handle(int ci) { return reinterpret_cast<jvirt_barray_ptr>(&components[ci]); }
    void fillBand(int ci, JDIMENSION bandStart);
};

void LazyTurn::fillBand(int ci, JDIMENSION bandStart)
{
    Component& c = components[ci];
    const jpeg_component_info& dc = dst->comp_info[ci];
    const auto common = reinterpret_cast<j_common_ptr>(src);
    const JDIMENSION count = std::min<JDIMENSION>(kBandRows, c.rows - bandStart);
    JBLOCKARRAY blocks = c.band;
    c.bandStart = bandStart;
    c.bandHeld = true;
    // The rows below the picture that fill its last block group, and the
    // blocks right of it, are empty.
    for (JDIMENSION k = 0; k < count; ++k) {
        if (bandStart + k >= dc.height_in_blocks)
            std::memset(blocks[k], 0, sizeof(JBLOCK) * c.across);
        else if (c.across > dc.width_in_blocks)
            std::memset(blocks[k] + dc.width_in_blocks, 0, sizeof(JBLOCK) * (c.across - dc.width_in_blocks));
    }
    const JDIMENSION filled = std::min(count, dc.height_in_blocks > bandStart ? dc.height_in_blocks - bandStart : 0);
    if (filled == 0)
        return;
    if (turns == 2) {
        for (JDIMENSION k = 0; k < filled; ++k) {
            const JBLOCKROW from =
                (*src->mem->access_virt_barray)(common, source[ci], c.keptDown - 1 - (bandStart + k), 1, FALSE)[0];
            for (JDIMENSION bx = 0; bx < dc.width_in_blocks; ++bx)
                turn(from[c.keptAcross - 1 - bx], blocks[k][bx]);
        }
        return;
    }
    // A quarter turn: the turned block (bx, bandStart + k) comes from source
    // row keptDown - 1 - bx, column bandStart + k (clockwise), or from source
    // row bx, column keptAcross - 1 - bandStart - k. One source row per
    // column of the band, so the band's blocks of that row lie side by side
    // in memory, instead of every block of a turned row coming from another
    // source row.
    auto sourceRun = [&](JDIMENSION bx) {
        const JDIMENSION sy = turns == 1 ? c.keptDown - 1 - bx : bx;
        const JBLOCKROW from = (*src->mem->access_virt_barray)(common, source[ci], sy, 1, FALSE)[0];
        return from + (turns == 1 ? bandStart : c.keptAcross - bandStart - filled);
    };
    // The source blocks of a column lie in another row each: asking for the
    // next rows' blocks ahead keeps the memory busy while these are turned.
    constexpr JDIMENSION kAhead = 2;
    for (JDIMENSION bx = 0; bx < dc.width_in_blocks; ++bx) {
        if (bx + kAhead < dc.width_in_blocks) {
            const auto* next = reinterpret_cast<const char*>(sourceRun(bx + kAhead));
            for (size_t offset = 0; offset < filled * sizeof(JBLOCK); offset += 64)
                __builtin_prefetch(next + offset);
        }
        const JBLOCKROW run = sourceRun(bx);
        for (JDIMENSION k = 0; k < filled; ++k)
            turn(run[turns == 1 ? k : filled - 1 - k], blocks[k][bx]);
    }
}

// The encoder's access to a coefficient array: the rows of a turned
// component come from its band, made when the rows asked for are not in it.
JBLOCKARRAY
accessTurned(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION startRow, JDIMENSION numRows, boolean writable)
{
    auto* lazy = static_cast<LazyTurn*>(cinfo->client_data);
    for (int ci = 0; ci < lazy->dst->num_components; ++ci) {
        if (array != lazy->handle(ci))
            continue;
        LazyTurn::Component& c = lazy->components[ci];
        if (numRows > kBandRows || startRow + numRows > c.rows)
            ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
        if (!c.bandHeld || startRow < c.bandStart || startRow + numRows > c.bandStart + kBandRows)
            lazy->fillBand(ci, startRow);
        return c.band + (startRow - c.bandStart);
    }
    return lazy->access(cinfo, array, startRow, numRows, writable);
}

bool runTurn(jpeg_decompress_struct& src,
             jpeg_compress_struct& dst,
             JpegError& jerr,
             LazyTurn& lazy,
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
    jvirt_barray_ptr* source = jpeg_read_coefficients(&src);
    if (jerr.mgr.num_warnings > 0) {
        error = "JPEG turn: the picture's data ends early";
        return false;
    }

    jpeg_copy_critical_parameters(&src, &dst);
    dst.image_width = g.width;
    dst.image_height = g.height;
    if (turns != 2) {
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
    dst.client_data = &lazy;
    lazy.src = &src;
    lazy.dst = &dst;
    lazy.source = source;
    lazy.turns = turns;
    lazy.turn = turns == 1 ? &turnBlock<1> : turns == 3 ? &turnBlock<3> : &turnBlock<2>;
    lazy.access = dst.mem->access_virt_barray;
    jvirt_barray_ptr turned[MAX_COMPONENTS] = {};
    for (int ci = 0; ci < dst.num_components; ++ci)
        turned[ci] = lazy.handle(ci);
    jpeg_mem_dest(&dst, out, outSize);
    jpeg_write_coefficients(&dst, turned);

    // The components' sizes are known once the encoder has set up.
    for (int ci = 0; ci < dst.num_components; ++ci) {
        const jpeg_component_info& sc = src.comp_info[ci];
        const jpeg_component_info& dc = dst.comp_info[ci];
        LazyTurn::Component& c = lazy.components[ci];
        c.keptAcross = static_cast<JDIMENSION>(
            divUp(static_cast<long>(g.keptWidth) * sc.h_samp_factor, src.max_h_samp_factor) / DCTSIZE);
        c.keptDown = static_cast<JDIMENSION>(
            divUp(static_cast<long>(g.keptHeight) * sc.v_samp_factor, src.max_v_samp_factor) / DCTSIZE);
        c.rows = static_cast<JDIMENSION>(divUp(dc.height_in_blocks, dc.v_samp_factor) * dc.v_samp_factor);
        c.across = static_cast<JDIMENSION>(divUp(dc.width_in_blocks, dc.h_samp_factor) * dc.h_samp_factor);
        c.band = (*src.mem->alloc_barray)(reinterpret_cast<j_common_ptr>(&src), JPOOL_IMAGE, c.across, kBandRows);
    }
    dst.mem->access_virt_barray = accessTurned;
    jpeg_finish_compress(&dst);
    jpeg_finish_decompress(&src);
    return true;
}

} // namespace

bool turnJpegFile(const char* path, int quarterTurnsClockwise, std::string& error)
{
    const int turns = quarterTurns(quarterTurnsClockwise);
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
    LazyTurn lazy;
    bool ok = runTurn(src, dst, jerr, lazy, bytes, turns, &out, &outSize, error);
    jpeg_destroy_compress(&dst);
    jpeg_destroy_decompress(&src);
    if (ok)
        ok = writeFileAtomically(path, out, outSize, error);
    std::free(out);
    return ok;
}

} // namespace platform::jpgvsbmp
