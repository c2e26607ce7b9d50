#include "Runtime/UI/GUIElements/GUIElementsBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/GUIElements/GUITexture.h"

namespace guielementsbindings
{
// An optional camera argument: null (or destroyed) is none.
Camera* OptionalCamera(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    return dynamic_cast<Camera*>(Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(wrapper)));
}

bool Element_HitTest(MonoObject* self, const Vector3f* position, MonoObject* camera)
{
    GUIElement* element = Scripting::GetNativeOrRaise<GUIElement>(self);
    return element->HitTest(Vector2f(position->x, position->y), GUIElementCameraRect(OptionalCamera(camera)));
}

void Element_GetScreenRect(MonoObject* self, MonoObject* camera, Rectf* out)
{
    GUIElement* element = Scripting::GetNativeOrRaise<GUIElement>(self);
    *out = element->GetScreenRect(GUIElementCameraRect(OptionalCamera(camera)));
}

MonoObject* Layer_HitTest(MonoObject* self, const Vector3f* position)
{
    GUILayer* layer = Scripting::GetNativeOrRaise<GUILayer>(self);
    return Scripting::ScriptingWrapperFor(layer->HitTest(Vector2f(position->x, position->y)));
}

GUITexture* Texture(MonoObject* self) { return Scripting::GetNativeOrRaise<GUITexture>(self); }
void Texture_GetColor(MonoObject* self, ColorRGBAf* out) { *out = Texture(self)->GetColor(); }
void Texture_SetColor(MonoObject* self, const ColorRGBAf* value) { Texture(self)->SetColor(*value); }
MonoObject* Texture_GetTexture(MonoObject* self) { return Scripting::ScriptingWrapperFor(Texture(self)->GetTexture()); }
void Texture_SetTexture(MonoObject* self, MonoObject* texture)
{
    GUITexture* element = Texture(self);
    ::Texture* t =
        texture != nullptr ? dynamic_cast<::Texture*>(Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(texture))) : nullptr;
    element->SetTexture(t);
}
// The managed RectOffset owns its native value; a null one raises.
RectOffset& Offset(MonoObject* offset)
{
    RectOffset* value = WrapperNativeValue<RectOffset>(offset);
    if (value == nullptr)
        Scripting::RaiseNullException("RectOffset");
    return *value;
}
void Texture_GetBorder(MonoObject* self, MonoObject* offset)
{
    GUITexture* element = Texture(self);
    RectOffset& out = Offset(offset);
    int border[4];
    element->GetBorder(border);
    out.left = border[0];
    out.right = border[1];
    out.top = border[2];
    out.bottom = border[3];
}
void Texture_SetBorder(MonoObject* self, MonoObject* offset)
{
    GUITexture* element = Texture(self);
    const RectOffset& value = Offset(offset);
    element->SetBorder(value.left, value.right, value.top, value.bottom);
}
void Texture_GetPixelInset(MonoObject* self, Rectf* out) { *out = Texture(self)->GetPixelInset(); }
void Texture_SetPixelInset(MonoObject* self, const Rectf* value) { Texture(self)->SetPixelInset(*value); }

struct Row
{
    const char* name;
    const void* function;
};
#define VELKA_GUI_ICALL(name, function)                               \
    {                                                                 \
        "VelkaEngine." name, reinterpret_cast<const void*>(&function) \
    }
const Row kRows[] = {
    VELKA_GUI_ICALL("GUIElement::INTERNAL_CALL_HitTest", Element_HitTest),
    VELKA_GUI_ICALL("GUIElement::INTERNAL_CALL_GetScreenRect", Element_GetScreenRect),
    VELKA_GUI_ICALL("GUILayer::INTERNAL_CALL_HitTest", Layer_HitTest),
    VELKA_GUI_ICALL("GUITexture::INTERNAL_get_color", Texture_GetColor),
    VELKA_GUI_ICALL("GUITexture::INTERNAL_set_color", Texture_SetColor),
    VELKA_GUI_ICALL("GUITexture::get_texture", Texture_GetTexture),
    VELKA_GUI_ICALL("GUITexture::set_texture", Texture_SetTexture),
    VELKA_GUI_ICALL("GUITexture::INTERNAL_get_border", Texture_GetBorder),
    VELKA_GUI_ICALL("GUITexture::INTERNAL_set_border", Texture_SetBorder),
    VELKA_GUI_ICALL("GUITexture::INTERNAL_get_pixelInset", Texture_GetPixelInset),
    VELKA_GUI_ICALL("GUITexture::INTERNAL_set_pixelInset", Texture_SetPixelInset),
};
#undef VELKA_GUI_ICALL
} // namespace guielementsbindings

void RegisterGUIElementsInternalCalls()
{
    for (const guielementsbindings::Row& row : guielementsbindings::kRows)
        RegisterInternalCall(row.name, row.function);
}
