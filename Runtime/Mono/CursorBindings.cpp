/*
 * Forwards the script's cursor calls to functions the player shell installs in GetMonoHooks().
 * Each call fetches its hook anew, so a hook installed or removed later takes effect at the next
 * call and nothing is cached here. While a hook is null, the setters do nothing and the getters
 * answer with a fixed default. The table at the end ties the managed names to these functions.
 */
#include "Runtime/Mono/CursorBindings.h"

#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
void Cursor_INTERNAL_CALL_SetCursor(MonoObject* texture, const Vector2f* hotspot, int mode)
{
    Texture2D* native = nullptr;
    if (texture != nullptr)
    {
        // A texture destroyed while the script holds it reads as none.
        Object* object = Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(texture));
        // The cast below is unchecked, so an object of another class must be turned away here; it
        // then counts as no texture.
        if (object != nullptr && object->IsDerivedFrom(CLASS_ID(Texture2D)))
            native = static_cast<Texture2D*>(object);
    }
    if (void (*setCursor)(Texture2D*, float, float, int) = GetMonoHooks().setCursor)
        setCursor(native, hotspot != nullptr ? hotspot->x : 0.0f, hotspot != nullptr ? hotspot->y : 0.0f, mode);
}

bool Cursor_get_visible()
{
    bool (*get)() = GetMonoHooks().getCursorVisible;
    // Without a hook the cursor counts as visible, whatever a script set before.
    return get != nullptr ? get() : true;
}

void Cursor_set_visible(bool visible)
{
    if (void (*set)(bool) = GetMonoHooks().setCursorVisible)
        set(visible);
}

int Cursor_get_lockState()
{
    int (*get)() = GetMonoHooks().getCursorLockState;
    return get != nullptr ? get() : 0;
}

void Cursor_set_lockState(int mode)
{
    if (void (*set)(int) = GetMonoHooks().setCursorLockState)
        set(mode);
}
} // namespace

#define VELKA_CURSOR_BINDINGS_LIST(X)                                                \
    X("VelkaEngine.Cursor::INTERNAL_CALL_SetCursor", Cursor_INTERNAL_CALL_SetCursor) \
    X("VelkaEngine.Cursor::get_visible", Cursor_get_visible)                         \
    X("VelkaEngine.Cursor::set_visible", Cursor_set_visible)                         \
    X("VelkaEngine.Cursor::get_lockState", Cursor_get_lockState)                     \
    X("VelkaEngine.Cursor::set_lockState", Cursor_set_lockState)
VELKA_INTERNAL_CALL_TABLE(kCursorBindings, VELKA_CURSOR_BINDINGS_LIST)
#undef VELKA_CURSOR_BINDINGS_LIST
