#pragma once

#include "Action.h"
#include "Processor.h"

#include "platform/clock/Clock.h"
#include "platform/eossdk/EosSdk.h"

#include <memory>
#include <mutex>
#include <string>

namespace shutterlink {

class CameraModel;

// Where requests become camera commands: action events from the exports'
// sources, the live-view box and the SDK's event handlers are turned into
// commands for the worker it owns; "closing" stops the worker. Keeps the path
// the next downloaded picture is written to. onAction() runs on the raising
// thread and only creates and queues, except "closing", which returns once
// the worker has ended. Owned by the connection.
class CameraController final : public ActionListener
{
public:
    CameraController(platform::clock::Clock& clock, platform::clock::Sleeper& sleeper);
    ~CameraController() override;

    void setModel(CameraModel* model) { m_model = model; }
    // Starts the worker and queues the session's opening and first reads.
    void start();
    void setSavePath(std::string path);
    void postCommand(std::unique_ptr<Command> command);
    void onAction(const ActionEvent& event) override;

    // How long "closing" waits for the worker, whose command may hang inside
    // a camera call.
    static constexpr platform::clock::Milliseconds CloseLimit{10000};
    // False once a "closing" gave up waiting: the worker still runs, and the
    // controller and everything its commands reach must stay alive.
    bool closedInTime() const { return m_closedInTime; }

    // The SDK's event handlers; the context is the controller.
    static EosError handlePropertyEvent(uint32_t event, uint32_t propertyId, uint32_t param, void* context);
    static EosError handleObjectEvent(uint32_t event, EosRef ref, void* context);
    static EosError handleStateEvent(uint32_t event, uint32_t param, void* context);

private:
    std::unique_ptr<Command> create(const ActionEvent& event);
    void close();

    platform::clock::Sleeper& m_sleeper;
    CameraModel* m_model = nullptr; // not owned
    Processor m_worker;
    bool m_closedInTime = true;
    std::mutex m_savePathGuard;
    std::string m_savePath;
};

} // namespace shutterlink
