#pragma once

#include <string_view>
#include <vector>

namespace shutterlink {

class Observable;

// A change of the camera model, named as the observers know it. The event and
// what `argument` points to live only during the notification.
struct ModelEvent
{
    std::string_view name;
    void* argument = nullptr;
};

namespace events {
inline constexpr std::string_view PropertyChanged = "PropertyChanged";         // uint32_t property id
inline constexpr std::string_view PropertyDescChanged = "PropertyDescChanged"; // uint32_t property id
inline constexpr std::string_view EvfDataChanged = "EvfDataChanged";           // EvfDataSet
inline constexpr std::string_view DownloadStart = "DownloadStart";             // none
inline constexpr std::string_view ProgressReport = "ProgressReport";           // ProgressReport
inline constexpr std::string_view DownloadComplete = "DownloadComplete";       // uint32_t result
inline constexpr std::string_view DeviceBusy = "DeviceBusy";                   // none
inline constexpr std::string_view Error = "error";                             // uint32_t result
inline constexpr std::string_view ShutDown = "shutDown";                       // none
// A shot or its download that will not deliver a file: the camera refused
// the shot or the download failed. Raised after "DeviceBusy" or "error", so
// that the caller waiting for the file learns of it.
inline constexpr std::string_view TransferFailed = "TransferFailed"; // uint32_t result
} // namespace events

// Argument of "ProgressReport".
struct ProgressReport
{
    uint32_t percent = 0;
    int32_t* cancel = nullptr;
};

// Told of every model event, on the thread that raised it (the worker).
class Observer
{
public:
    virtual ~Observer() = default;
    virtual void update(Observable& source, const ModelEvent& event) = 0;
};

// Keeps its observers (not owned) in the order they were added, each once.
// Observers are added before the worker starts and not changed afterwards.
class Observable
{
public:
    virtual ~Observable() = default;

    void addObserver(Observer* observer);
    void notifyObservers(const ModelEvent& event);

private:
    std::vector<Observer*> m_observers;
};

} // namespace shutterlink
