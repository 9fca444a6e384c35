/*
 * Delivers requests to listeners and model events to observers by plain calls on the raising
 * thread, in the order they were added. A pointer added twice is kept once. No lock guards the
 * lists, so they must be complete before another thread raises anything.
 */
#include "Action.h"

#include "Observer.h"

#include <algorithm>

namespace shutterlink {

void ActionSource::addActionListener(ActionListener* listener)
{
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void ActionSource::fireActionEvent(void* argument)
{
    fireActionEvent(m_actionCommand, argument);
}

void ActionSource::fireActionEvent(std::string_view command, void* argument)
{
    const ActionEvent event{command, argument};
    // Walks the live list: onAction() must not add a listener here, since push_back may move the
    // elements.
    for (ActionListener* listener : m_listeners)
        listener->onAction(event);
}

void Observable::addObserver(Observer* observer)
{
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void Observable::notifyObservers(const ModelEvent& event)
{
    for (Observer* observer : m_observers)
        observer->update(*this, event);
}

} // namespace shutterlink
