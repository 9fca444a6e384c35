#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace lenscap {

// One picture taken by the camera and fetched into the caller's file. Runs on
// the capture worker while the caller serves its messages; the operation gate
// is held for the whole job.
class CaptureJob
{
public:
    // The largest picture the camera's storage can hand over; a larger size
    // in a file's attributes is a corrupt reply, not a buffer to allocate.
    static constexpr uint32_t MaxPictureBytes = 64u * 1024 * 1024;

    explicit CaptureJob(std::string path);

    // Takes the picture and writes it; 0 success, -1 failure. The caller's
    // file is replaced only by a complete picture with a matching header.
    int run();

private:
    int runOnOpenChannel();

    std::string m_path;
};

// The camera's folder as the chip expects it (each byte pair swapped, it reads
// ".\DCIM\100K3310 "), sent as the current path before each download.
const std::array<uint8_t, 16>& currentPathBytes();

} // namespace lenscap
