#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace chipsim {

// Where the simulated chip takes its set-up and pictures from: the program
// folder's sim/ folder.
std::string simFolder();

// Key=value lines of sim/usbcam.ini; missing keys keep their fallback.
int simSetting(const std::string& key, int fallback);

// The picture for the n-th capture: the files of sim/pictures (".jpg" in any
// case), in name order and round again; a generated portrait when there is none.
std::vector<uint8_t> pictureForCapture(uint32_t n);

// A plain JPEG portrait (head and shoulders on a light ground), made with libjpeg.
std::vector<uint8_t> generatedPortrait(int width, int height);

} // namespace chipsim
