#pragma once

#include <QString>

#include <stdexcept>

namespace platform::ui {

// Thrown by the scripted services when the code under test asks something the
// test did not script: the test fails with the prompt in the message instead
// of blocking on a dialog nobody answers.
class UnexpectedPrompt : public std::logic_error
{
public:
    explicit UnexpectedPrompt(const QString& what)
        : std::logic_error(what.toStdString())
    {}
};

} // namespace platform::ui
