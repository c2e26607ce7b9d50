#pragma once
// The font engine: the process's one FreeType library (started with the
// engine's allocation hooks under kMemFont), each font's cache of open
// faces, the table of the system's installed faces (built once, on the
// first lookup that needs it) and the fallback families.
// Threading: main thread only (checked in checked builds); a rasterised
// bitmap is valid until the next rasterisation.
// Errors: "Could not initialize FreeType" and "Failed to load font from
// memory" are logged; every other failure answers no face or no glyph.
#include <map>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Text/Font.h"

typedef struct FT_FaceRec_* FT_Face;

struct FontKey
{
    VelkaStr family;
    int style = 0;
    bool operator<(const FontKey& other) const
    {
        const int order = family.compare(other.family);
        if (order != 0)
            return order < 0;
        return style < other.style;
    }
};

struct OSFontLocation
{
    VelkaStr path;
    int faceIndex = 0;
};

class FontFaceCache
{
public:
    FontFaceCache() = default;
    ~FontFaceCache();
    FontFaceCache(const FontFaceCache&) = delete;
    FontFaceCache& operator=(const FontFaceCache&) = delete;

    // With index, also the glyph index of c in the face answered.
    FT_Face FindFaceForCharacter(const Font::FontNames& names, const Font::FallbackFonts& fallbacks, int style, unsigned c,
                                 unsigned* index = nullptr);
    FT_Face GetFaceWithCharacter(const FontKey& key, const Font::FallbackFonts& fallbacks, unsigned c, unsigned* index = nullptr);
    FT_Face GetFace(const FontKey& key, const Font::FallbackFonts& fallbacks);
    FT_Face LoadOSFace(const FontKey& key);
    bool ComputeMetrics(const Font::FontNames& names, int pixelSize, const Font::FallbackFonts& fallbacks, float& ascent,
                        float& lineSpacing);

    bool IsEmpty() const { return m_Faces.empty(); }
    // An entry for the key (a remembered miss too): whether one exists, and its face.
    bool Lookup(const FontKey& key, FT_Face& face) const;
    void Insert(const FontKey& key, FT_Face face);

private:
    std::map<FontKey, FT_Face> m_Faces;
    // The entry of the first name's key a character search last found in
    // the table: runs of characters from one face skip the table search.
    // Dropped whenever the table changes.
    VelkaStr m_FirstFamily;
    int m_FirstStyle = 0;
    FT_Face m_FirstFace = nullptr;
};

void InitializeFontEngine();
void CleanupFontEngine();
bool IsFontEngineStarted();

// FreeType load flags of a rendering mode (0 no hinting, 1 default, 2 mono,
// 3 as the system smooths fonts).
int GetFreeTypeLoadFlags(int renderingMode);
// Forgets the answer of mode 3, so a test can change the setting.
void ResetFontSmoothingAnswerForTests();

OSFontLocation FindOSFont(const FontKey& key);
void ListSystemFontFiles(std::vector<VelkaStr>& files);
void GetOSInstalledFontNames(std::vector<VelkaStr>& names);
const std::vector<VelkaStr>& GetFallbackFontNames();
// Drops the table of installed faces, so the next lookup scans again.
void ForgetOSFontsForTests();
