#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shutterlink {

// A request by command text; `argument` is valid only during the call and its
// meaning depends on the command.
struct ActionEvent
{
    std::string_view command;
    void* argument = nullptr;
};

class ActionListener
{
public:
    virtual ~ActionListener() = default;
    virtual void onAction(const ActionEvent& event) = 0;
};

// Something that raises requests: the buttons of the control object, the
// property objects and the live-view box. Listeners (not owned) are called
// synchronously on the raising thread, in the order added, each once; they
// are wired before the worker starts.
class ActionSource
{
public:
    virtual ~ActionSource() = default;

    void addActionListener(ActionListener* listener);
    void setActionCommand(std::string command) { m_actionCommand = std::move(command); }
    const std::string& actionCommand() const { return m_actionCommand; }

    void fireActionEvent(void* argument);
    void fireActionEvent(std::string_view command, void* argument);

private:
    std::vector<ActionListener*> m_listeners;
    std::string m_actionCommand;
};

// A button of the control object: a source with nothing of its own.
class CActionButton : public ActionSource
{
};

} // namespace shutterlink
