/*
 * Builds the target after the host scope, so destruction removes the target first.
 */
#include "QtMessageTarget.h"

namespace platform::winmsg {

QtMessageTarget::QtMessageTarget(Target::Handler handler, QObject* parent)
    : QObject(parent)
    , m_target(std::move(handler))
{}

QtMessageTarget::~QtMessageTarget() = default;

} // namespace platform::winmsg
