/*
 * Turns named action events into commands for the camera worker. Button and property sources and
 * the SDK's event handlers meet in onAction(), which has create() build the matching command and
 * queues it, so the camera work is done by the worker. "closing" instead goes to close(), which
 * ends the worker and waits for it. The model must be set before start(), because commands are
 * built with it and other events are dropped without it.
 */
#include "CameraController.h"

#include "CameraCommands.h"
#include "CameraModel.h"

#include <array>
#include <utility>

namespace shutterlink {

namespace {

struct SetCommand
{
    std::string_view command;
    uint32_t propertyId;
};

// Names that set one property, each with the id it writes. They must match the names wire() gives
// the sources, as a name that create() does not know yields no command.
constexpr std::array<SetCommand, 10> SetCommands = {{
    {"set_AEMode", property::AEMode},
    {"set_Av", property::Av},
    {"set_Tv", property::Tv},
    {"set_ISOSpeed", property::ISOSpeed},
    {"set_ExposureCompensation", property::ExposureCompensation},
    {"set_WhiteBalance", property::WhiteBalance},
    {"set_PictureStyle", property::PictureStyle},
    {"set_SaveTo", property::SaveTo},
    {"set_ImageQuality", property::ImageQuality},
    {"set_EvfAFMode", property::EvfAFMode},
}};

uint32_t wordAt(void* argument)
{
    return argument ? *static_cast<const uint32_t*>(argument) : 0;
}

} // namespace

CameraController::CameraController(platform::clock::Clock& clock, platform::clock::Sleeper& sleeper)
    : m_sleeper(sleeper)
    , m_worker(clock, sleeper)
{}

CameraController::~CameraController() = default;

// The session's opening is put first because the two reads after it need an open session.
void CameraController::start()
{
    m_worker.start();
    postCommand(std::make_unique<OpenSessionCommand>(m_model));
    postCommand(std::make_unique<GetPropertyCommand>(m_model, property::ProductName));
    postCommand(std::make_unique<GetPropertyCommand>(m_model, property::SaveTo));
}

void CameraController::setSavePath(std::string path)
{
    std::lock_guard lock(m_savePathGuard);
    m_savePath = std::move(path);
}

void CameraController::postCommand(std::unique_ptr<Command> command)
{
    m_worker.put(std::move(command));
}

void CameraController::onAction(const ActionEvent& event)
{
    if (event.command == "closing") {
        close();
        return;
    }
    if (!m_model)
        return;
    postCommand(create(event));
}

// Gives null for an unknown name or one that lacks its argument. Word arguments are read here,
// since the pointer in the event may be dead by the time the worker runs the command.
std::unique_ptr<Command> CameraController::create(const ActionEvent& event)
{
    const std::string_view c = event.command;
    for (const SetCommand& set : SetCommands) {
        if (c == set.command) {
            if (!event.argument)
                return nullptr;
            return std::make_unique<SetPropertyCommand>(m_model, set.propertyId, wordAt(event.argument));
        }
    }
    if (c == "TakePicture")
        return std::make_unique<TakePictureCommand>(m_model);
    if (c == "get_Property" && event.argument)
        return std::make_unique<GetPropertyCommand>(m_model, wordAt(event.argument));
    if (c == "get_PropertyDesc" && event.argument)
        return std::make_unique<GetPropertyDescCommand>(m_model, wordAt(event.argument));
    // Here the argument is the SDK reference itself, not a pointer to a word. The path is copied
    // under the lock, so a later setSavePath() does not change this download.
    if (c == "download" && event.argument) {
        std::string path;
        {
            std::lock_guard lock(m_savePathGuard);
            path = m_savePath;
        }
        return std::make_unique<DownloadCommand>(m_model, static_cast<EosRef>(event.argument), std::move(path));
    }
    if (c == "shutDown")
        return std::make_unique<NotifyCommand>(m_model, std::string(c));
    if (c == "startEVF")
        return std::make_unique<StartEvfCommand>(m_model);
    if (c == "endEVF")
        return std::make_unique<EndEvfCommand>(m_model, m_sleeper);
    if (c == "downloadEVF")
        return std::make_unique<DownloadEvfCommand>(m_model);
    if (c == "evfAFOn" || c == "evfAFOff")
        return std::make_unique<DoEvfAFCommand>(m_model, c == "evfAFOn" ? 1 : 0);
    if (c == "flashOn" || c == "flashOff")
        return std::make_unique<FlashCommand>(m_model, c == "flashOn" ? 1 : 0);
    return nullptr;
}

// The closing command is handed over before stop(), so the worker has it when told to end. The
// answer of join() is what release() later reads through closedInTime().
void CameraController::close()
{
    m_worker.setCloseCommand(std::make_unique<CloseSessionCommand>(m_model));
    m_worker.stop();
    m_closedInTime = m_worker.join(CloseLimit);
}

// The address of the propertyId parameter is enough, because create() reads the word before
// onAction() returns.
EosError CameraController::handlePropertyEvent(uint32_t event, uint32_t propertyId, uint32_t, void* context)
{
    auto* controller = static_cast<CameraController*>(context);
    if (event == EOS_PROPERTY_EVENT_CHANGED)
        controller->onAction(ActionEvent{"get_Property", &propertyId});
    else if (event == EOS_PROPERTY_EVENT_DESC_CHANGED)
        controller->onAction(ActionEvent{"get_PropertyDesc", &propertyId});
    return EOS_OK;
}

// A reference that does not become a download is released here. The model is tested too, since
// onAction() drops events without one and the reference would then have no owner.
EosError CameraController::handleObjectEvent(uint32_t event, EosRef ref, void* context)
{
    auto* controller = static_cast<CameraController*>(context);
    if (event == EOS_OBJECT_EVENT_TRANSFER_REQUEST && ref && controller->m_model) {
        // The download command owns the item from here on.
        controller->onAction(ActionEvent{"download", ref});
    } else if (ref) {
        EosRelease(ref);
    }
    return EOS_OK;
}

EosError CameraController::handleStateEvent(uint32_t event, uint32_t, void* context)
{
    if (event == EOS_STATE_EVENT_SHUTDOWN)
        static_cast<CameraController*>(context)->onAction(ActionEvent{"shutDown", nullptr});
    return EOS_OK;
}

} // namespace shutterlink
