#include "ShutterLinkApi.h"

namespace snapdesk {

bool ShutterLinkApi::bind(const QString& fileName)
{
    auto library = platform::dynlib::Library::loadFromProgramDir(fileName);
    if (!library)
        return false;
    m_library = new platform::dynlib::Library(std::move(*library));
    m_library->resolve({
        {"ShutterLink_Release", &m_release},
        {"ShutterLink_StopEVF", &m_stopEvf},
        {"ShutterLink_SetSaveTo", &m_setSaveTo},
    });
    return true;
}

void ShutterLinkApi::Release()
{
    if (m_release)
        m_release();
}

void ShutterLinkApi::StopEVF()
{
    if (m_stopEvf)
        m_stopEvf();
}

void ShutterLinkApi::SetSaveTo(int value)
{
    if (m_setSaveTo)
        m_setSaveTo(value);
}

bool BindShutterLink(ShutterLinkApi& api)
{
    return api.bind();
}

} // namespace snapdesk
