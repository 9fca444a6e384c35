/*
 * Loads the background replacement library at run time and passes pictures to its fillBK entry.
 * bind comes first; the binding then keeps in m_unboundError why the entry can't be called, and
 * clears it once a call goes through. lastError returns that text if there is one and otherwise
 * asks the library. ReplaceBackground is the short way in, filling the long argument list from a
 * settings record.
 */
#include "ReplaceBKBinding.h"

#include "platform/paths/Paths.h"

namespace snapdesk::imaging {

// True means that the library was loaded, not that fillBK was found. If the entry is missing, the
// later call fails and lastError names it.
bool ReplaceBKBinding::bind(const QString& programDir)
{
    unbind();
    auto library = platform::dynlib::Library::load(platform::paths::join(programDir, kLibraryName));
    if (!library) {
        m_unboundError = library.error().message;
        return false;
    }
    m_library = std::move(library.value());
    m_library.resolve({{"fillBK", &m_fillBK}, {"ReplaceBK_GetErrorStr", &m_errorText}});
    // Replaces the "not loaded" text that unbind has just set; it is empty only when fillBK can be
    // called.
    m_unboundError = m_fillBK ? QString() : QStringLiteral("fillBK is not bound");
    return true;
}

void ReplaceBKBinding::unbind()
{
    m_fillBK = nullptr;
    m_errorText = nullptr;
    m_library.unload();
    // Leaves a reason behind, so a fillBK call after unbinding fails with an explanation.
    m_unboundError = QStringLiteral("%1 is not loaded").arg(QString::fromUtf16(kLibraryName));
}

bool ReplaceBKBinding::fillBK(const QString& sourceBmp,
                              const QString& targetBmp,
                              uint32_t colour,
                              const QString& sidePath,
                              uint32_t sideColour,
                              int edgeShrink,
                              int similarity,
                              int featherRadius,
                              int strength,
                              int flag)
{
    // The reason was already stored by bind or unbind, so nothing is set here.
    if (!m_fillBK)
        return false;
    // Cleared before the call, so that if the entry returns anything but 0, lastError asks the
    // library for the reason.
    m_unboundError.clear();
    return m_fillBK(sourceBmp.toUtf8().constData(),
                    targetBmp.toUtf8().constData(),
                    colour,
                    sidePath.toUtf8().constData(),
                    sideColour,
                    edgeShrink,
                    similarity,
                    featherRadius,
                    strength,
                    flag) == 0;
}

QString ReplaceBKBinding::lastError() const
{
    if (!m_unboundError.isEmpty() || !m_errorText)
        return m_unboundError;
    return QString::fromUtf8(m_errorText());
}

// The side colour and the final flag of 1 are fixed here; the other values come from the settings.
// The colour is packed with blue in the high byte: 246 * 65536 + 207 * 256 + 109 = 16174957.
bool ReplaceBackground(ReplaceBKBinding& binding,
                       const QString& sourceBmp,
                       const QString& targetBmp,
                       const QString& sidePath,
                       const BackgroundSettings& settings)
{
    // Blue 246, green 207, red 109.
    constexpr uint32_t kSideColour = 16174957;
    return binding.fillBK(sourceBmp,
                          targetBmp,
                          settings.colour,
                          sidePath,
                          kSideColour,
                          settings.edgeShrink,
                          settings.similarity,
                          settings.featherRadius,
                          settings.strength,
                          1);
}

} // namespace snapdesk::imaging
