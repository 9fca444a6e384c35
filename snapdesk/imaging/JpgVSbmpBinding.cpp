/*
 * Loads the conversion library at run time and forwards file conversions to its entries through
 * function pointers. bind has to come first; until then, and after unbind, each conversion fails
 * with a text saying that its entry is not bound. A conversion that does reach the library clears
 * that text, which is how lastError knows whether to answer itself or to ask the library. The free
 * functions at the end only pass their arguments on to a binding.
 */
#include "JpgVSbmpBinding.h"

#include "platform/paths/Paths.h"

namespace snapdesk::imaging {

namespace {

// Why the last call on this thread failed before reaching the library; the
// library keeps its own reasons per thread, so one binding serves the engine's
// thread and the capture worker's at once.
thread_local QString t_unboundError;

} // namespace

// Drops the earlier library first, so a failed load leaves nothing bound, not even the previous
// entries.
bool JpgVSbmpBinding::bind(const QString& programDir)
{
    unbind();
    auto library = platform::dynlib::Library::load(platform::paths::join(programDir, kLibraryName));
    if (!library) {
        t_unboundError = library.error().message;
        return false;
    }
    // The member has to keep the library loaded for as long as the entry pointers are in use,
    // since they point into it.
    m_library = std::move(library.value());
    m_library.resolve({{"JpgToBmp", &m_jpgToBmp},
                       {"BmpToJpg", &m_bmpToJpg},
                       {"JpgToPng", &m_jpgToPng},
                       {"Mix2", &m_mix2},
                       {"JpgVSbmp_GetErrorStr", &m_errorText}});
    return true;
}

// The pointers are cleared along with the library, so a later call meets a null entry and not an
// address in unloaded code. Nothing here locks, so no conversion may be running on another thread.
void JpgVSbmpBinding::unbind()
{
    m_jpgToBmp = nullptr;
    m_bmpToJpg = nullptr;
    m_jpgToPng = nullptr;
    m_mix2 = nullptr;
    m_errorText = nullptr;
    m_library.unload();
}

bool JpgVSbmpBinding::call(TwoPaths* entry, const char* name, const QString& a, const QString& b)
{
    if (!entry) {
        t_unboundError = QStringLiteral("%1 is not bound").arg(QLatin1String(name));
        return false;
    }
    t_unboundError.clear();
    // The UTF-8 copies are temporaries that live until the end of this statement, long enough for
    // the entry to read the paths. The entry reports success as 0.
    return entry(a.toUtf8().constData(), b.toUtf8().constData()) == 0;
}

bool JpgVSbmpBinding::jpgToBmp(const QString& jpegPath, const QString& bmpPath)
{
    return call(m_jpgToBmp, "JpgToBmp", jpegPath, bmpPath);
}

// Repeats the steps of call because this entry takes a third argument, the quality.
bool JpgVSbmpBinding::bmpToJpg(const QString& bmpPath, const QString& jpegPath, int quality)
{
    if (!m_bmpToJpg) {
        t_unboundError = QStringLiteral("BmpToJpg is not bound");
        return false;
    }
    t_unboundError.clear();
    return m_bmpToJpg(bmpPath.toUtf8().constData(), jpegPath.toUtf8().constData(), quality) == 0;
}

bool JpgVSbmpBinding::jpgToPng(const QString& sourcePath, const QString& pngPath)
{
    return call(m_jpgToPng, "JpgToPng", sourcePath, pngPath);
}

bool JpgVSbmpBinding::mix2(const QString& sourcePath, const QString& targetPath)
{
    return call(m_mix2, "Mix2", sourcePath, targetPath);
}

// The stored text belongs to the thread, not to one binding, so ask right after the failed call
// and on the same thread.
QString JpgVSbmpBinding::lastError() const
{
    if (!t_unboundError.isEmpty() || !m_errorText)
        return t_unboundError;
    return QString::fromUtf8(m_errorText());
}

bool BindJpgVSbmp(JpgVSbmpBinding& binding, const QString& programDir)
{
    return binding.bind(programDir);
}

bool ConvertBmpToJpg(JpgVSbmpBinding& binding, const QString& bmpPath, const QString& jpegPath, int quality)
{
    return binding.bmpToJpg(bmpPath, jpegPath, quality);
}

bool ConvertJpgToBmp(JpgVSbmpBinding& binding, const QString& jpegPath, const QString& bmpPath)
{
    return binding.jpgToBmp(jpegPath, bmpPath);
}

void UnbindJpgVSbmp(JpgVSbmpBinding& binding)
{
    binding.unbind();
}

} // namespace snapdesk::imaging
