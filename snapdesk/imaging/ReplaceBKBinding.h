#pragma once

#include "platform/dynlib/Library.h"

#include <QString>

#include <cstdint>

namespace snapdesk::imaging {

// The background replacement library libreplacebk.so and its entry fillBK,
// bound by name. Its users (the photo editor's optimisation, the
// transparent-background copy) load it around each replacement. A missing
// library or entry leaves the replacement unbound: the call then fails and
// does nothing. Any thread, one binding per thread.
class ReplaceBKBinding
{
public:
    static constexpr char16_t kLibraryName[] = u"libreplacebk.so";

    // Loads the library from the program folder; true when it was loaded
    // (fillBK may still be missing).
    bool bind(const QString& programDir);
    void unbind();
    bool isLoaded() const { return m_library.isLoaded(); }
    bool hasFillBK() const { return m_fillBK != nullptr; }

    // Writes to targetBmp the source picture with its background turned into
    // `colour` (0x00BBGGRR), and to sidePath a check picture with the
    // background in sideColour. True when the entry is bound and reported
    // success; otherwise lastError() tells why not.
    bool fillBK(const QString& sourceBmp,
                const QString& targetBmp,
                uint32_t colour,
                const QString& sidePath,
                uint32_t sideColour,
                int edgeShrink,
                int similarity,
                int featherRadius,
                int strength,
                int flag);
    QString lastError() const;

private:
    using FillBK = int(const char*, const char*, uint32_t, const char*, uint32_t, int, int, int, int, int);
    using ErrorText = const char*();

    platform::dynlib::Library m_library;
    FillBK* m_fillBK = nullptr;
    ErrorText* m_errorText = nullptr;
    QString m_unboundError;
};

// How the photo editor's background controls ask for a replacement; the
// editor's optimisation and the transparent-background copy both pass these.
// The values are the editor's controls before it was first shown.
struct BackgroundSettings
{
    uint32_t colour = 0xFFFFFF; // 0x00BBGGRR
    int edgeShrink = 0;
    int similarity = 50;
    int featherRadius = 0;
    int strength = 1; // 1 strong, 0 weak
};

// fillBK with the side picture the library writes beside its result (in the
// library's own check colour) and the final flag both callers pass.
bool ReplaceBackground(ReplaceBKBinding& binding,
                       const QString& sourceBmp,
                       const QString& targetBmp,
                       const QString& sidePath,
                       const BackgroundSettings& settings);

} // namespace snapdesk::imaging
