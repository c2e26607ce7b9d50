/*
 * Answers the managed calls of sprites, sprite renderers, the sprite data utility and texture
 * packing. Each call turns its wrapper into a native object, asks the sprite library and converts
 * the result back: objects become wrappers, structs are written through a pointer and lists become
 * managed arrays. Receivers are looked up in a way that raises on failure, while optional
 * arguments may come out as null. The tables at the end tie the functions to their managed names.
 */
#include "Runtime/Scene/SceneManagement/SpriteBindings.h"

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Sprites/TextureAtlas.h"
#include "Runtime/Textures/Texture2D.h"

// A named namespace: the unity build joins this file with the others.
namespace spritebindings
{
// Raising skips destructors: the calls keep only plain values and raw
// pointers in their frames until the last raise.
Sprite* SpriteOf(MonoObject* self) { return Scripting::GetNativeOrRaise<Sprite>(self); }
SpriteRenderer* RendererOf(MonoObject* self) { return Scripting::GetNativeOrRaise<SpriteRenderer>(self); }
// A missing native object reaches the script as a managed null.
MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

template<class T>
T* OptionalNative(MonoObject* wrapper)
{
    // Null comes out for a null wrapper, for a wrapper with no native object behind it and for a
    // native object that is not a T. Nothing is raised, so the caller decides what null means: no
    // texture, no sprite or an error.
    if (wrapper == nullptr)
        return nullptr;
    return dynamic_cast<T*>(static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)));
}

// Finds the managed element class for an array. The handle kept by the scripting manager is
// preferred; if there is none, the class is looked up by name in the engine image, or in the core
// library when corlib is set, as for System.UInt16. Null when neither has it.
MonoClass* EngineClass(MonoClass* CommonScriptingClasses::*handle, const char* nameSpace, const char* name, bool corlib = false)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common != nullptr && common->*handle != nullptr)
        return common->*handle;
    MonoImage* image = corlib ? scripting_get_corlib() : GetScriptingEngineImage();
    return image != nullptr ? scripting_class_from_name(image, nameSpace, name) : nullptr;
}

template<class T>
MonoArray* ArrayOf(MonoClass* klass, const std::vector<T>& values)
{
    // A class that was not found gives the script a null array rather than an empty one.
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(klass, int(sizeof(T)), int(values.size()));
    // Copies the elements as raw bytes, so T must have the size and field layout of the managed
    // element. Six uint16_t indices are copied as 12 bytes. An empty list still gives an array, of
    // length 0, and no element address is asked for.
    if (array != nullptr && !values.empty())
        std::memcpy(scripting_array_element_ptr(array, 0, int(sizeof(T))), values.data(), values.size() * sizeof(T));
    return array;
}

template<class T>
std::vector<T> ValuesOf(MonoArray* array)
{
    std::vector<T> values;
    // The reverse of ArrayOf under the same layout rule. A null array reads as an empty one, and
    // the first element is addressed only when there is one.
    const int count = array != nullptr ? scripting_array_length(array) : 0;
    if (count > 0)
    {
        values.resize(size_t(count));
        std::memcpy(values.data(), scripting_array_element_ptr(array, 0, int(sizeof(T))), values.size() * sizeof(T));
    }
    return values;
}

// Packed and tight: the texture rectangle means nothing.
bool TightlyPacked(const Sprite& sprite) { return sprite.GetRD().IsPacked() && sprite.GetRD().GetPackingMode() == kSPMTight; }

MonoObject* Sprite_Create(MonoObject* textureWrapper, const Rectf* rect, const Vector2f* pivot, float pixelsPerUnit, uint32_t extrude,
                          int meshType, const Vector4f* border)
{
    // A null or destroyed texture, or a wrapper of another class, ends the call before the
    // rectangle is read.
    Texture2D* texture = OptionalNative<Texture2D>(textureWrapper);
    if (texture == nullptr)
        return nullptr;
    const int w = texture->GetDataWidth(), h = texture->GetDataHeight();
    // The sums are made in double and rounded to float once, so a rectangle meant to end on the
    // edge is not refused for a rounding error. With a 64 pixel wide texture, x 0.1 and width 63.9
    // add up to about 64.0000015 as stored, which rounds to 64 and passes; x 32.5 and width 32
    // give 64.5 and raise.
    if (float(double(rect->x) + double(rect->width)) > float(w) || float(double(rect->y) + double(rect->height)) > float(h))
        Scripting::RaiseArgumentException("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.", rect->x, rect->y, rect->width,
                                          rect->height, w, h);
    // Bad sizes, pivots and pixels-per-unit are refused with a message.
    Sprite* sprite = Sprite::Create(texture, *rect, *pivot, pixelsPerUnit, extrude,
                                    meshType == kSpriteMeshTypeTight ? kSpriteMeshTypeTight : kSpriteMeshTypeFullRect, *border);
    // A refused sprite is null here and becomes a managed null, not an exception.
    return WrapperOf(sprite);
}
// Here and in the other getters with an out pointer, the receiver is resolved before the write, so
// a raise leaves the caller's struct as it was.
void Sprite_GetBounds(MonoObject* self, AABB* out) { *out = SpriteOf(self)->GetBounds(); }
void Sprite_GetRect(MonoObject* self, Rectf* out) { *out = SpriteOf(self)->GetRect(); }
float Sprite_GetPixelsPerUnit(MonoObject* self) { return SpriteOf(self)->GetPixelsToUnits(); }
MonoObject* Sprite_GetTexture(MonoObject* self)
{
    Texture2D* texture = SpriteOf(self)->GetRD().texture;
    return WrapperOf(texture);
}
MonoObject* Sprite_GetAlphaTexture(MonoObject* self)
{
    Texture2D* texture = SpriteOf(self)->GetRD().alphaTexture;
    return WrapperOf(texture);
}
void Sprite_GetTextureRect(MonoObject* self, Rectf* out)
{
    // Only sprites that are both packed and tight are refused; an unpacked sprite and a
    // rectangle-packed one both get their stored rectangle.
    Sprite* sprite = SpriteOf(self);
    if (TightlyPacked(*sprite))
        Scripting::RaiseMonoException("Sprite is not rectangle-packed. TextureRect is invalid.");
    *out = sprite->GetRD().textureRect;
}
bool Sprite_GetPacked(MonoObject* self) { return SpriteOf(self)->GetRD().IsPacked(); }
int Sprite_GetPackingMode(MonoObject* self)
{
    // The mode is only meaningful for a packed sprite, so scripts should ask get_packed first to
    // avoid the exception. The rotation query follows the same rule.
    Sprite* sprite = SpriteOf(self);
    if (!sprite->GetRD().IsPacked())
        Scripting::RaiseMonoException("Sprite is not packed.");
    return sprite->GetRD().GetPackingMode();
}
int Sprite_GetPackingRotation(MonoObject* self)
{
    Sprite* sprite = SpriteOf(self);
    if (!sprite->GetRD().IsPacked())
        Scripting::RaiseMonoException("Sprite is not packed.");
    return int(sprite->GetRD().GetPackingRotation());
}
void Sprite_GetTextureRectOffset(MonoObject* spriteWrapper, Vector2f* out)
{
    // Refuses the same sprites as Sprite_GetTextureRect, since the offset belongs to that
    // rectangle.
    Sprite* sprite = SpriteOf(spriteWrapper);
    if (TightlyPacked(*sprite))
        Scripting::RaiseMonoException("Sprite is not rectangle-packed. TextureRectOffset is invalid.");
    *out = sprite->GetRD().textureRectOffset;
}
void Sprite_GetPivot(MonoObject* spriteWrapper, Vector2f* out) { *out = SpriteOf(spriteWrapper)->GetPivot(); }
void Sprite_GetBorder(MonoObject* self, Vector4f* out) { *out = SpriteOf(self)->GetBorder(); }
MonoArray* Sprite_GetVertices(MonoObject* self)
{
    // Resolved before the vector exists: a raise after it had allocated would skip its destructor
    // and leak the memory.
    Sprite* sprite = SpriteOf(self);
    std::vector<Vector2f> points;
    points.reserve(sprite->GetRD().vertices.size());
    // Only x and y of each position are handed out, in the sprite's own vertex order, which the
    // values of get_triangles index.
    for (const SpriteVertex& v : sprite->GetRD().vertices)
        points.push_back(Vector2f(v.pos.x, v.pos.y));
    return ArrayOf(EngineClass(&CommonScriptingClasses::Vector2, "VelkaEngine", "Vector2"), points);
}
MonoArray* Sprite_GetTriangles(MonoObject* self)
{
    Sprite* sprite = SpriteOf(self);
    // The native index type must stay 16 bits wide: ArrayOf copies its bytes straight into a
    // UInt16 array.
    return ArrayOf(EngineClass(&CommonScriptingClasses::UInt16, "System", "UInt16", true), sprite->GetRD().indices);
}
MonoArray* Sprite_GetUV(MonoObject* self)
{
    // Not a pure read: the call below may update the sprite before its coordinates are copied.
    Sprite* sprite = SpriteOf(self);
    // Coordinates marked stale (a texture changed) are computed first.
    sprite->GenerateUVs(false, sprite->GetTextureRectPivot(), sprite->GetRect());
    std::vector<Vector2f> uvs;
    uvs.reserve(sprite->GetRD().vertices.size());
    // The same order as in Sprite_GetVertices, so entry i of both arrays belongs to the same
    // vertex.
    for (const SpriteVertex& v : sprite->GetRD().vertices)
        uvs.push_back(v.uv);
    return ArrayOf(EngineClass(&CommonScriptingClasses::Vector2, "VelkaEngine", "Vector2"), uvs);
}
void Sprite_OverrideGeometry(MonoObject* self, MonoArray* vertices, MonoArray* triangles)
{
    Sprite* sprite = SpriteOf(self);
    // Both managed arrays are copied into native memory before the sprite is touched. A null array
    // arrives as a count of 0, the same as an empty one.
    const std::vector<Vector2f> points = ValuesOf<Vector2f>(vertices);
    const std::vector<uint16_t> indices = ValuesOf<uint16_t>(triangles);
    sprite->OverrideGeometryFromScript(points.data(), points.size(), indices.data(), indices.size());
}

MonoObject* Renderer_GetSprite(MonoObject* self) { return WrapperOf(RendererOf(self)->GetSprite()); }
void Renderer_SetSprite(MonoObject* self, MonoObject* spriteWrapper)
{
    SpriteRenderer* renderer = RendererOf(self);
    // Null is a valid value and clears the renderer's sprite. A wrapper that holds no live sprite
    // has the same effect, whereas a bad renderer raises on the line above.
    Sprite* sprite = OptionalNative<Sprite>(spriteWrapper);
    renderer->SetSprite(PPtr<Sprite>(sprite));
}
void Renderer_GetColor(MonoObject* self, ColorRGBAf* out) { *out = RendererOf(self)->GetColor(); }
void Renderer_SetColor(MonoObject* self, const ColorRGBAf* value) { RendererOf(self)->SetColor(*value); }

// The sprite argument of the utilities is required like a receiver.
Sprite* RequiredSprite(MonoObject* sprite)
{
    // These utilities are handed the sprite as an argument, so a null, destroyed or wrongly typed
    // one is caught here and raised as a null reference. The callers can use the result without a
    // test.
    Sprite* native = OptionalNative<Sprite>(sprite);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(sprite);
    return native;
}
void Data_GetInnerUV(MonoObject* sprite, Vector4f* out) { *out = RequiredSprite(sprite)->GetInnerUVs(); }
void Data_GetOuterUV(MonoObject* sprite, Vector4f* out) { *out = RequiredSprite(sprite)->GetOuterUVs(); }
void Data_GetPadding(MonoObject* sprite, Vector4f* out) { *out = RequiredSprite(sprite)->GetPadding(); }
void Data_GetMinSize(MonoObject* sprite, Vector2f* out) { *out = RequiredSprite(sprite)->GetMinSize(); }

MonoArray* Texture_PackTextures(MonoObject* self, MonoArray* textures, int padding, int maximumAtlasSize, bool makeNoLongerReadable)
{
    // The receiver is the atlas that gets filled. It is resolved first because the vectors below
    // must not exist when a raise happens.
    Texture2D* atlas = Scripting::GetNativeOrRaise<Texture2D>(self);
    const int count = textures != nullptr ? scripting_array_length(textures) : 0;
    // Input positions are kept: a texture that cannot be used leaves a null in its slot instead of
    // being dropped. With three textures of which the second is unreadable, the list is first,
    // null, third, and the returned rectangles still line up with the script's array.
    std::vector<Texture2D*> natives(size_t(count), nullptr);
    for (int i = 0; i < count; ++i)
    {
        MonoObject* element = nullptr;
        // The array holds object references, so each element is itself a pointer and is copied out
        // by its bytes.
        std::memcpy(&element, scripting_array_element_ptr(textures, i, int(sizeof(MonoObject*))), sizeof(element));
        Texture2D* texture = OptionalNative<Texture2D>(element);
        // An unreadable texture is logged and then treated like a null entry; the remaining
        // textures are still packed.
        if (texture != nullptr && !texture->IsReadable())
        {
            ErrorString("Texture atlas needs textures to have Readable flag set!");
            texture = nullptr;
        }
        natives[size_t(i)] = texture;
    }
    // The static_cast matters: written as size_t(count), this line would declare a function named
    // rects instead of a vector. The line for natives escapes that through its second argument.
    std::vector<Rectf> rects(static_cast<size_t>(count));
    // When packing fails the script gets null, not an array of empty rectangles.
    if (!PackTextureAtlasSimple(atlas, maximumAtlasSize, count, natives.data(), rects.data(), padding, true, makeNoLongerReadable))
        return nullptr;
    return ArrayOf(EngineClass(&CommonScriptingClasses::Rect, "VelkaEngine", "Rect"), rects);
}
} // namespace spritebindings

// Each row pairs a managed method's full name with its function. Mono binds internal calls by that
// name, so the text must match the managed declaration exactly, and the function's parameters must
// match in order and type.
#define VELKA_SPRITE_TEXTURE_BINDINGS_LIST(X) X("VelkaEngine.Texture2D::PackTextures", spritebindings::Texture_PackTextures)
// Defines the table that the header declares; the list macro is only needed for this expansion and
// is dropped right after it.
VELKA_INTERNAL_CALL_TABLE(kSpriteTextureBindings, VELKA_SPRITE_TEXTURE_BINDINGS_LIST)
#undef VELKA_SPRITE_TEXTURE_BINDINGS_LIST

#define VELKA_SPRITE_BINDINGS_LIST(X)                                                                   \
    X("VelkaEngine.Sprite::INTERNAL_CALL_Create", spritebindings::Sprite_Create)                        \
    X("VelkaEngine.Sprite::INTERNAL_get_bounds", spritebindings::Sprite_GetBounds)                      \
    X("VelkaEngine.Sprite::INTERNAL_get_rect", spritebindings::Sprite_GetRect)                          \
    X("VelkaEngine.Sprite::get_pixelsPerUnit", spritebindings::Sprite_GetPixelsPerUnit)                 \
    X("VelkaEngine.Sprite::get_texture", spritebindings::Sprite_GetTexture)                             \
    X("VelkaEngine.Sprite::get_associatedAlphaSplitTexture", spritebindings::Sprite_GetAlphaTexture)    \
    X("VelkaEngine.Sprite::INTERNAL_get_textureRect", spritebindings::Sprite_GetTextureRect)            \
    X("VelkaEngine.Sprite::get_packed", spritebindings::Sprite_GetPacked)                               \
    X("VelkaEngine.Sprite::get_packingMode", spritebindings::Sprite_GetPackingMode)                     \
    X("VelkaEngine.Sprite::get_packingRotation", spritebindings::Sprite_GetPackingRotation)             \
    X("VelkaEngine.Sprite::Internal_GetTextureRectOffset", spritebindings::Sprite_GetTextureRectOffset) \
    X("VelkaEngine.Sprite::Internal_GetPivot", spritebindings::Sprite_GetPivot)                         \
    X("VelkaEngine.Sprite::INTERNAL_get_border", spritebindings::Sprite_GetBorder)                      \
    X("VelkaEngine.Sprite::get_vertices", spritebindings::Sprite_GetVertices)                           \
    X("VelkaEngine.Sprite::get_triangles", spritebindings::Sprite_GetTriangles)                         \
    X("VelkaEngine.Sprite::get_uv", spritebindings::Sprite_GetUV)                                       \
    X("VelkaEngine.Sprite::OverrideGeometry", spritebindings::Sprite_OverrideGeometry)                  \
    X("VelkaEngine.SpriteRenderer::GetSprite_INTERNAL", spritebindings::Renderer_GetSprite)             \
    X("VelkaEngine.SpriteRenderer::SetSprite_INTERNAL", spritebindings::Renderer_SetSprite)             \
    X("VelkaEngine.SpriteRenderer::INTERNAL_get_color", spritebindings::Renderer_GetColor)              \
    X("VelkaEngine.SpriteRenderer::INTERNAL_set_color", spritebindings::Renderer_SetColor)              \
    X("VelkaEngine.Sprites.DataUtility::GetInnerUV", spritebindings::Data_GetInnerUV)                   \
    X("VelkaEngine.Sprites.DataUtility::GetOuterUV", spritebindings::Data_GetOuterUV)                   \
    X("VelkaEngine.Sprites.DataUtility::GetPadding", spritebindings::Data_GetPadding)                   \
    X("VelkaEngine.Sprites.DataUtility::Internal_GetMinSize", spritebindings::Data_GetMinSize)
VELKA_INTERNAL_CALL_TABLE(kSpriteBindings, VELKA_SPRITE_BINDINGS_LIST)
#undef VELKA_SPRITE_BINDINGS_LIST
