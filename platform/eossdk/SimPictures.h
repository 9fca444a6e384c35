#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace eossdk {

// What the program folder's sim/eos/camera.ini says about the simulated camera.
struct SimSetup
{
    bool present = false;
    uint32_t subType = 1;
    uint32_t frameIntervalMs = 33;
    std::string product = "EOS Sim";
};

SimSetup readSimSetup();

// One live-view frame: a JPEG and its size.
struct SimFrame
{
    QByteArray jpeg;
    int width = 0;
    int height = 0;
};

// The pictures the simulated camera sees: the JPEG files of sim/eos/, else of
// sim/pictures/, else one generated picture. Loaded on first use and kept
// encoded, so that a frame costs a copy. Used under the SDK's lock.
class SimPictures
{
public:
    // Forgets what was loaded; the next use looks at the folder again.
    void reset();
    void setGeneratedSize(int width, int height);

    // The file delivered for the n-th shot (the pictures in turn).
    std::shared_ptr<const QByteArray> shot(int n);
    // The current live-view frame: the first picture, scaled to fit 1024 x 1024.
    const SimFrame& frame();

private:
    void load();

    bool m_loaded = false;
    int m_generatedWidth = 1024;
    int m_generatedHeight = 680;
    std::vector<std::shared_ptr<const QByteArray>> m_shots;
    SimFrame m_frame;
};

} // namespace eossdk
