#pragma once

#include <csetjmp>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

// The error manager every libjpeg call of ours runs under. libjpeg reports
// fatal errors through a callback that must not return: longjmp back to the
// entry point, which then cleans up and fails. Nothing with a destructor
// lives between setjmp and the libjpeg calls.
namespace platform::jpgvsbmp {

struct JpegError
{
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] inline void onJpegError(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings are not printed. Those that say the data ends early or breaks
// off are counted: libjpeg fills the rest of such a picture with grey, and a
// half-grey shot is no photo. Others (stray bytes between markers, which some
// cameras write) leave the picture whole and are let pass.
inline void onJpegMessage(j_common_ptr info, int level)
{
    const int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC))
        ++info->err->num_warnings;
}

} // namespace platform::jpgvsbmp
