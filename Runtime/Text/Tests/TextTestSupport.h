#pragma once
// The text tests' start: a time manager whose frames the test advances and a
// static font whose glyphs the test defines ("abc": 5 x 7 quads, advance 6,
// line spacing 12, size 10), so every position is known exactly.
#include <string>

#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Text/Tests/FontTestSupport.h"
#include "Runtime/Text/TextMeshCache.h"

inline constexpr float kCacheAdvance = 6.0f, kCacheLineSpacing = 12.0f;
inline constexpr int kCacheFontSize = 10;

inline UTF16String CacheText(const char* utf8) { return UTF16String(utf8); }

class TextMeshCacheTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        m_Font = MakeFont();
        m_Font->Reset();
        m_Font->SetFontSize(kCacheFontSize);
        m_Font->SetLineSpacing(kCacheLineSpacing);
        m_Font->SetAscent(8.0f);
        m_Font->SetCharacterRects(ABCGlyphs(Rectf(0.0f, 0.0f, 5.0f, 7.0f), kCacheAdvance, true));
    }
    void TearDown() override
    {
        FlushTextMeshCacheEntries();
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Time);
        FontTest::TearDown();
    }
    CachedTextMesh* Get(const char* text, int anchor = 0, int alignment = 0, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255),
                        bool rich = true, bool pixelCorrect = false)
    {
        return GetCachedTextMesh(CacheText(text), m_Font, anchor, alignment, 0.0f, 4.0f, 1.0f, rich, pixelCorrect, color, 1.0f, 0, 0);
    }
    void NextFrame() { m_Time->Update(); }

    TimeManager* m_Time = nullptr;
    Font* m_Font = nullptr;
};
