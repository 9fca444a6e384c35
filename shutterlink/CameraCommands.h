#pragma once

#include "Command.h"

#include "platform/clock/Clock.h"
#include "platform/eossdk/EosSdk.h"

#include <string>

// The camera commands the controller queues for the worker. Each calls the SDK
// on the worker thread, updates the model, reports by model events and
// answers true (finished) or false (run again after the worker's pause):
// a busy camera is retried for reads, writes and live-view start, dropped for
// shots, autofocus and flash; other failures are reported and dropped, except
// for ending live view, which is retried until it succeeds.
namespace shutterlink {

class OpenSessionCommand final : public Command
{
public:
    using Command::Command;
    bool execute() override;
};

class CloseSessionCommand final : public Command
{
public:
    using Command::Command;
    bool execute() override;
};

// Reads one property (or, for id 0xFFFF, the seven exposure and quality
// properties in turn, stopping at the first failure).
class GetPropertyCommand final : public Command
{
public:
    GetPropertyCommand(CameraModel* model, uint32_t id)
        : Command(model)
        , m_id(id)
    {}
    bool execute() override;

private:
    uint32_t m_id;
};

class GetPropertyDescCommand final : public Command
{
public:
    GetPropertyDescCommand(CameraModel* model, uint32_t id)
        : Command(model)
        , m_id(id)
    {}
    bool execute() override;

private:
    uint32_t m_id;
};

// Writes a 32-bit value; the camera's own property event brings it back.
class SetPropertyCommand final : public Command
{
public:
    SetPropertyCommand(CameraModel* model, uint32_t id, uint32_t value)
        : Command(model)
        , m_id(id)
        , m_value(value)
    {}
    bool execute() override;

private:
    uint32_t m_id;
    uint32_t m_value;
};

class TakePictureCommand final : public Command
{
public:
    using Command::Command;
    bool execute() override;
};

// Downloads the picture the camera announced into the target path, through a
// temporary file in the same folder that replaces the target only once the
// whole picture is there. The camera's own file name is never used as a path:
// with no target path the transfer fails. Owns the directory item.
class DownloadCommand final : public Command
{
public:
    DownloadCommand(CameraModel* model, EosRef item, std::string targetPath)
        : Command(model)
        , m_item(item)
        , m_targetPath(std::move(targetPath))
    {}
    ~DownloadCommand() override;
    bool execute() override;

private:
    static EosError progress(uint32_t percent, void* context, int32_t* cancel);
    EosError download(const std::string& temporaryPath, uint64_t size);

    EosRef m_item;
    std::string m_targetPath;
};

// Raises the model event of its name; makes no camera call.
class NotifyCommand final : public Command
{
public:
    NotifyCommand(CameraModel* model, std::string name)
        : Command(model)
        , m_name(std::move(name))
    {}
    bool execute() override;

private:
    std::string m_name;
};

class StartEvfCommand final : public Command
{
public:
    using Command::Command;
    bool execute() override;
};

class EndEvfCommand final : public Command
{
public:
    EndEvfCommand(CameraModel* model, platform::clock::Sleeper& sleeper)
        : Command(model)
        , m_sleeper(sleeper)
    {}
    bool execute() override;

private:
    platform::clock::Sleeper& m_sleeper;
};

// Fetches one live-view frame and hands it to the observers.
class DownloadEvfCommand final : public Command
{
public:
    using Command::Command;
    bool execute() override;
};

class DoEvfAFCommand final : public Command
{
public:
    DoEvfAFCommand(CameraModel* model, int32_t parameter)
        : Command(model)
        , m_parameter(parameter)
    {}
    bool execute() override;

private:
    int32_t m_parameter;
};

class FlashCommand final : public Command
{
public:
    FlashCommand(CameraModel* model, int32_t parameter)
        : Command(model)
        , m_parameter(parameter)
    {}
    bool execute() override;

private:
    int32_t m_parameter;
};

} // namespace shutterlink
