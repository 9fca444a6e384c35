#pragma once

#include "platform/dynlib/Library.h"

#include <QString>

namespace snapdesk::imaging {

// The image conversion library libjpgvsbmp.so and its entries, bound by name.
// Every user of the library (the photo editor, the capture worker, the head
// detection engine, the transparent copy) holds one of these. A missing
// library or entry leaves that conversion unbound: the call then fails and
// does nothing. The entries may be called from any thread.
class JpgVSbmpBinding
{
public:
    static constexpr char16_t kLibraryName[] = u"libjpgvsbmp.so";

    // Loads the library from the program folder; true when it was loaded
    // (single entries may still be missing).
    bool bind(const QString& programDir);
    void unbind();
    bool isLoaded() const { return m_library.isLoaded(); }

    bool hasJpgToBmp() const { return m_jpgToBmp != nullptr; }
    bool hasBmpToJpg() const { return m_bmpToJpg != nullptr; }
    bool hasJpgToPng() const { return m_jpgToPng != nullptr; }
    bool hasMix2() const { return m_mix2 != nullptr; }

    // Each returns true when the entry is bound and reported success;
    // otherwise lastError(), on the same thread, tells why not.
    bool jpgToBmp(const QString& jpegPath, const QString& bmpPath);
    bool bmpToJpg(const QString& bmpPath, const QString& jpegPath, int quality);
    bool jpgToPng(const QString& sourcePath, const QString& pngPath);
    bool mix2(const QString& sourcePath, const QString& targetPath);
    QString lastError() const;

private:
    using TwoPaths = int(const char*, const char*);
    using PathsQuality = int(const char*, const char*, int);
    using ErrorText = const char*();

    bool call(TwoPaths* entry, const char* name, const QString& a, const QString& b);

    platform::dynlib::Library m_library;
    TwoPaths* m_jpgToBmp = nullptr;
    PathsQuality* m_bmpToJpg = nullptr;
    TwoPaths* m_jpgToPng = nullptr;
    TwoPaths* m_mix2 = nullptr;
    ErrorText* m_errorText = nullptr;
};

// The main window's binding, in the shape its callers know.
bool BindJpgVSbmp(JpgVSbmpBinding& binding, const QString& programDir);
bool ConvertBmpToJpg(JpgVSbmpBinding& binding, const QString& bmpPath, const QString& jpegPath, int quality);
bool ConvertJpgToBmp(JpgVSbmpBinding& binding, const QString& jpegPath, const QString& bmpPath);
void UnbindJpgVSbmp(JpgVSbmpBinding& binding);

} // namespace snapdesk::imaging
