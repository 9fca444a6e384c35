#pragma once

namespace shutterlink {

class CameraModel;

// One request to the camera, run on the worker. execute() answers true when
// the command is finished (whether it worked or not) and false when it is to
// run again later. Owned by the worker's queue once put.
class Command
{
public:
    explicit Command(CameraModel* model)
        : m_model(model)
    {}
    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    virtual bool execute() = 0;

protected:
    CameraModel* m_model; // not owned
};

} // namespace shutterlink
