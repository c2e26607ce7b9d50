/*
 * Wires text rendering into the engine by handing the module manager callbacks for class
 * registration, internal calls, setup and cleanup. Setup places one stateless TextRendering object
 * in font memory and publishes it through SetITextRendering; its methods forward to the text-mesh
 * cache, the cursor functions and Font. Cleanup has to undo each step of setup, since the
 * published pointer, the loop slot and the scene callback all outlive the setup call.
 */
#include "Runtime/Text/TextRenderingModule.h"

#include <new>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/ITextRendering.h"
#include "Runtime/Text/TextBindings.h"
#include "Runtime/Text/TextHooks.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextMeshCache.h"

namespace
{
class TextRendering final : public ITextRendering
{
public:
    CachedTextMesh* GetGenerator(const UTF16String& text, Font* font, int anchor, int alignment, float wrapWidth, float tabSize,
                                 float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color, float scale, int fontSize,
                                 int fontStyle) override
    {
        return GetCachedTextMesh(text, font, anchor, alignment, wrapWidth, tabSize, lineSpacing, richText, pixelCorrect, color, scale,
                                 fontSize, fontStyle);
    }
    Vector2f GetCursorPosition(const CachedTextMesh& generator, const Rectf& rect, int index) override
    {
        // The leading :: is needed: a plain call would find this method first and recurse without
        // end.
        return ::GetCursorPosition(generator, rect, index);
    }
    int GetCursorIndex(const CachedTextMesh& generator, const Rectf& rect, Vector2f position) override
    {
        return GetCursorIndexAtPosition(generator, rect, position);
    }
    void FlushCache() override { FlushTextMeshCacheEntries(); }
    int GetCharacterCountInWidth(Font& font, const uint16_t* text, int count, float width, int size, int style) override
    {
        return font.GetCharacterIndexAtWidth(text, count, width, size, style);
    }
};

// Passing null empties the slot, which is how cleanup uses it. The hook itself is optional, and
// without it nothing is set.
void SetLoopSlot(void (*callback)())
{
    if (GetTextHooks().setPlayerLoopSlot != nullptr)
        GetTextHooks().setPlayerLoopSlot(PlayerLoopSlot::TextMeshCacheTrim, callback);
}
} // namespace

void RegisterTextRenderingModuleClasses()
{
    RegisterClass_Font();
    RegisterClass_TextMesh();
    RegisterClass_GUIText();
}

void RegisterTextRenderingInternalCalls()
{
    RegisterTextInternalCalls();
    RegisterGUITextInternalCalls();
}

void SetupTextRenderingModule()
{
    // The allocation may fail; a null interface is then published and cleanup skips the destroy
    // step.
    void* memory = VELKA_MALLOC_NULL(kMemFont, sizeof(TextRendering));
    SetITextRendering(memory != nullptr ? new (memory) TextRendering() : nullptr);
    SetLoopSlot(&TrimTextMeshCache);
    GlobalCallbacks::Get().afterSceneIntegration.Register(&FlushTextMeshCacheEntries);
}

void CleanupTextRenderingModule()
{
    // Both callbacks are detached before the object goes away.
    GlobalCallbacks::Get().afterSceneIntegration.Unregister(&FlushTextMeshCacheEntries);
    SetLoopSlot(nullptr);
    if (ITextRendering* text = GetITextRendering())
    {
        // Placement new has no matching delete, so the destructor and the free are separate steps.
        // Freeing through the base pointer relies on ITextRendering being the first base of
        // TextRendering.
        text->~ITextRendering();
        VELKA_FREE(kMemFont, text);
    }
    SetITextRendering(nullptr);
    FlushTextMeshCacheEntries();
}

void RegisterModule_TextRendering()
{
    ModuleManager& modules = ModuleManager::Get();
    // The lambda only drops the context argument, which the registration function does not take.
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterTextRenderingModuleClasses(); });
    modules.AddRegisterICallsCallback(&RegisterTextRenderingInternalCalls);
    modules.AddSetupCallback(&SetupTextRenderingModule);
    modules.AddCleanupAllModulesCallback(&CleanupTextRenderingModule);
}
