/*
 * Connects managed GUI element, layer and texture calls, and Graphics.DrawTexture, to the native
 * objects that do the work. A call on an object first resolves its wrapper, which raises for a
 * null or destroyed one, and only then looks at the other arguments or writes a result. Rects,
 * colours and positions mostly cross by pointer, objects as wrappers or instance IDs. Two tables
 * pair managed names with these functions; they are separate because Graphics.DrawTexture belongs
 * to another registrar slot.
 */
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
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/GUIElements/GUITexture.h"

namespace guielementsbindings
{
// An optional camera argument: null (or destroyed) is none.
Camera* OptionalCamera(MonoObject* wrapper)
{
    // Checked first, because the instance ID is read out of the wrapper below.
    if (wrapper == nullptr)
        return nullptr;
    // The cast gives null both for an ID without an object and for an object that is no Camera;
    // GUIElementCameraRect then falls back to the whole screen.
    return dynamic_cast<Camera*>(Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(wrapper)));
}

// Only x and y of the position count; z is dropped.
bool Element_HitTest(MonoObject* self, const Vector3f* position, MonoObject* camera)
{
    GUIElement* element = Scripting::GetNativeOrRaise<GUIElement>(self);
    return element->HitTest(Vector2f(position->x, position->y), GUIElementCameraRect(OptionalCamera(camera)));
}

// The rect is relative to the camera rect's origin, so a camera whose viewport starts at x = 100
// does not shift it by 100.
Rectf Element_GetScreenRect(MonoObject* self, MonoObject* camera)
{
    GUIElement* element = Scripting::GetNativeOrRaise<GUIElement>(self);
    return element->GetScreenRect(GUIElementCameraRect(OptionalCamera(camera)));
}

// The layer finds its own camera, so unlike the element calls this takes none.
MonoObject* Layer_HitTest(MonoObject* self, const Vector3f* position)
{
    GUILayer* layer = Scripting::GetNativeOrRaise<GUILayer>(self);
    return Scripting::ScriptingWrapperFor(layer->HitTest(Vector2f(position->x, position->y)));
}

// Inside this namespace the function hides the class of the same name, which is why the casts here
// spell ::Texture.
GUITexture* Texture(MonoObject* self) { return Scripting::GetNativeOrRaise<GUITexture>(self); }
void Texture_GetColor(MonoObject* self, ColorRGBAf* out) { *out = Texture(self)->GetColor(); }
void Texture_SetColor(MonoObject* self, const ColorRGBAf* value) { Texture(self)->SetColor(*value); }
MonoObject* Texture_GetTexture(MonoObject* self) { return Scripting::ScriptingWrapperFor(Texture(self)->GetTexture()); }
void Texture_SetTexture(MonoObject* self, MonoObject* texture)
{
    // Resolved before the texture argument, so a dead element raises first. A null wrapper, or one
    // whose object is gone or is no texture, clears the element's texture instead of raising.
    GUITexture* element = Texture(self);
    ::Texture* t =
        texture != nullptr ? dynamic_cast<::Texture*>(Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(texture))) : nullptr;
    element->SetTexture(t);
}
// A new RectOffset each call: changing it leaves the texture as it is.
MonoObject* Texture_GetBorder(MonoObject* self)
{
    GUITexture* element = Texture(self);
    // Filled in the order left, right, top, bottom, as GUITexture::GetBorder writes it.
    int border[4];
    element->GetBorder(border);
    RectOffset value;
    value.left = border[0];
    value.right = border[1];
    value.top = border[2];
    value.bottom = border[3];
    return NewScriptingRectOffset(value);
}
// The managed RectOffset owns its native value; a null one (or one whose
// constructor has not run) raises and the border stays.
void Texture_SetBorder(MonoObject* self, MonoObject* offset)
{
    GUITexture* element = Texture(self);
    const RectOffset* value = WrapperNativeValue<RectOffset>(offset);
    // The next statement dereferences value, so this relies on the raise leaving the function.
    if (value == nullptr)
        Scripting::RaiseNullException("GetRef");
    element->SetBorder(value->left, value->right, value->top, value->bottom);
}
void Texture_GetPixelInset(MonoObject* self, Rectf* out) { *out = Texture(self)->GetPixelInset(); }
void Texture_SetPixelInset(MonoObject* self, const Rectf* value) { Texture(self)->SetPixelInset(*value); }

// VelkaEngine.Graphics.DrawTexture's arguments; the texture and the
// material cross as instance IDs, so the record stays plain.
struct ScriptDrawTextureArguments
{
    Rectf screenRect;
    int textureInstanceID;
    Rectf sourceRect;
    int leftBorder, rightBorder, topBorder, bottomBorder;
    ColorRGBA32 color;
    int materialInstanceID;
};
// Two rects of 16 bytes, two IDs, four borders and a 4-byte colour: 32 + 8 + 16 + 4 = 60, with no
// padding. The check sees the size alone: swapping two fields of equal size passes it and still
// breaks the match with the managed struct.
static_assert(sizeof(ScriptDrawTextureArguments) == 60);

// No object is resolved with a raise here: a texture ID that finds nothing reaches DrawGUITexture
// as null, which logs an error and draws nothing, and a missing material selects the built-in GUI
// material.
void Graphics_DrawTexture(const ScriptDrawTextureArguments* arguments)
{
    ::Texture* texture = dynamic_cast<::Texture*>(Object::IDToPointer(arguments->textureInstanceID));
    auto* material = dynamic_cast<Velka::Material*>(Object::IDToPointer(arguments->materialInstanceID));
    DrawGUITexture(arguments->screenRect, texture, arguments->sourceRect, arguments->leftBorder, arguments->rightBorder,
                   arguments->topBorder, arguments->bottomBorder, arguments->color, material);
}

} // namespace guielementsbindings

// One row a line, each name whole.
// clang-format off
#define VELKA_GUI_ELEMENTS_BINDINGS_LIST(X) \
    X("VelkaEngine.GUIElement::INTERNAL_CALL_HitTest", guielementsbindings::Element_HitTest)             \
    X("VelkaEngine.GUIElement::GetScreenRect", guielementsbindings::Element_GetScreenRect) \
    X("VelkaEngine.GUILayer::INTERNAL_CALL_HitTest", guielementsbindings::Layer_HitTest)                 \
    X("VelkaEngine.GUITexture::INTERNAL_get_color", guielementsbindings::Texture_GetColor)               \
    X("VelkaEngine.GUITexture::INTERNAL_set_color", guielementsbindings::Texture_SetColor)               \
    X("VelkaEngine.GUITexture::get_texture", guielementsbindings::Texture_GetTexture)                    \
    X("VelkaEngine.GUITexture::set_texture", guielementsbindings::Texture_SetTexture)                    \
    X("VelkaEngine.GUITexture::INTERNAL_get_pixelInset", guielementsbindings::Texture_GetPixelInset)     \
    X("VelkaEngine.GUITexture::INTERNAL_set_pixelInset", guielementsbindings::Texture_SetPixelInset)     \
    X("VelkaEngine.GUITexture::get_border", guielementsbindings::Texture_GetBorder)                      \
    X("VelkaEngine.GUITexture::set_border", guielementsbindings::Texture_SetBorder)
// clang-format on
VELKA_INTERNAL_CALL_TABLE(kGUIElementsBindings, VELKA_GUI_ELEMENTS_BINDINGS_LIST)
#undef VELKA_GUI_ELEMENTS_BINDINGS_LIST

// Graphics.DrawTexture draws through the GUI textured quad, in the graphics slot.
#define VELKA_GUI_ELEMENTS_GRAPHICS_BINDINGS_LIST(X) X("VelkaEngine.Graphics::DrawTexture", guielementsbindings::Graphics_DrawTexture)
VELKA_INTERNAL_CALL_TABLE(kGUIElementsGraphicsBindings, VELKA_GUI_ELEMENTS_GRAPHICS_BINDINGS_LIST)
#undef VELKA_GUI_ELEMENTS_GRAPHICS_BINDINGS_LIST

void RegisterGUIElementsInternalCalls()
{
    RegisterInternalCallTable(kGUIElementsBindings);
    RegisterInternalCallTable(kGUIElementsGraphicsBindings);
}
