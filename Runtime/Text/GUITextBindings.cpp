// The internal calls of VelkaEngine.GUIText, registered by the text module
// after the font and text-mesh calls. The setters store the field; nothing
// is rebuilt, since every draw asks the text-mesh cache.
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextBindings.h"

namespace guitextbindings
{
// The calls below use the result without a null check, so they rely on this lookup raising for a
// wrapper that has no native object.
GUIText* Text(MonoObject* self) { return Scripting::GetNativeOrRaise<GUIText>(self); }

MonoString* GetText(MonoObject* self) { return scripting_string_new(Text(self)->GetText().c_str()); }
void SetText(MonoObject* self, ICallString text)
{
    GUIText* t = Text(self);
    // A null managed string is stored as empty text, which draws nothing and has an empty rect.
    t->SetText(text.IsNull() ? VelkaStr() : text.AsUTF8());
}
// Reading this property can change the object: the native getter may make an instance and store it
// as the element's material.
MonoObject* GetMaterial(MonoObject* self) { return Scripting::ScriptingWrapperFor(Text(self)->GetMaterial()); }
void SetMaterial(MonoObject* self, MonoObject* material)
{
    // Only the instance ID is taken from the wrapper; the material itself is not looked up here.
    Text(self)->SetMaterial(PPtr<Velka::Material>(Scripting::GetInstanceIDFromScriptingWrapper(material)));
}
void GetPixelOffset(MonoObject* self, Vector2f* out) { *out = Text(self)->GetPixelOffset(); }
void SetPixelOffset(MonoObject* self, const Vector2f* value) { Text(self)->SetPixelOffset(*value); }
// With no font set this answers the built-in one, so a script can't tell the two cases apart by
// reading.
MonoObject* GetFont(MonoObject* self) { return Scripting::ScriptingWrapperFor(Text(self)->GetFont()); }
void SetFont(MonoObject* self, MonoObject* font) { Text(self)->SetFont(PPtr<Font>(Scripting::GetInstanceIDFromScriptingWrapper(font))); }
// The accessor is a template argument, so each instantiation is a plain function with its own
// address for the table. T has to match the accessor's type exactly: alignment uses int although
// its field is int16_t.
template<class T, T (GUIText::*get)() const>
T Get(MonoObject* self)
{
    return (Text(self)->*get)();
}
template<class T, void (GUIText::*set)(T)>
void Set(MonoObject* self, T value)
{
    (Text(self)->*set)(value);
}
bool GetRichText(MonoObject* self) { return Text(self)->GetRichText(); }
// Written out instead of made from Set because the flag arrives as an int; a value such as 2
// counts as true.
void SetRichText(MonoObject* self, int value) { Text(self)->SetRichText(value != 0); }
void GetColor(MonoObject* self, ColorRGBAf* out)
{
    // Colours are kept as bytes, so a value set from floats may come back slightly changed: 0.5 is
    // no whole number of 255ths.
    const ColorRGBA32 c = Text(self)->GetColor();
    *out = ColorRGBAf(float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f);
}
void SetColor(MonoObject* self, const ColorRGBAf* value) { Text(self)->SetColor(ColorToBytes(*value)); }

// The function is held without its signature, so nothing here checks that it agrees with the
// managed declaration.
struct Row
{
    const char* name;
    const void* function;
};
// The prefix is joined by literal concatenation, so name has to be a string literal.
#define VELKA_GUITEXT_ICALL(name, function)                                    \
    {                                                                          \
        "VelkaEngine.GUIText::" name, reinterpret_cast<const void*>(&function) \
    }
// Makes two rows, a getter and a setter, from one name. The parentheses around Get and Set keep
// the comma in their template arguments from splitting the macro's arguments.
#define VELKA_GUITEXT_PROPERTY(managed, Type, Name)                        \
    VELKA_GUITEXT_ICALL("get_" managed, (Get<Type, &GUIText::Get##Name>)), \
        VELKA_GUITEXT_ICALL("set_" managed, (Set<Type, &GUIText::Set##Name>))
const Row kRows[] = {
    VELKA_GUITEXT_ICALL("get_text", GetText),
    VELKA_GUITEXT_ICALL("set_text", SetText),
    VELKA_GUITEXT_ICALL("get_material", GetMaterial),
    VELKA_GUITEXT_ICALL("set_material", SetMaterial),
    VELKA_GUITEXT_ICALL("Internal_GetPixelOffset", GetPixelOffset),
    VELKA_GUITEXT_ICALL("INTERNAL_CALL_Internal_SetPixelOffset", SetPixelOffset),
    VELKA_GUITEXT_ICALL("get_font", GetFont),
    VELKA_GUITEXT_ICALL("set_font", SetFont),
    VELKA_GUITEXT_PROPERTY("alignment", int, Alignment),
    VELKA_GUITEXT_PROPERTY("anchor", int, Anchor),
    VELKA_GUITEXT_PROPERTY("lineSpacing", float, LineSpacing),
    VELKA_GUITEXT_PROPERTY("tabSize", float, TabSize),
    VELKA_GUITEXT_PROPERTY("fontSize", int, FontSize),
    VELKA_GUITEXT_PROPERTY("fontStyle", int, FontStyle),
    VELKA_GUITEXT_ICALL("get_richText", GetRichText),
    VELKA_GUITEXT_ICALL("set_richText", SetRichText),
    VELKA_GUITEXT_ICALL("INTERNAL_get_color", GetColor),
    VELKA_GUITEXT_ICALL("INTERNAL_set_color", SetColor),
};
// Twelve single rows and six property pairs make 24; adding or losing a row stops the build until
// the count is changed too.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 24, "the 24 GUIText calls");
#undef VELKA_GUITEXT_PROPERTY
#undef VELKA_GUITEXT_ICALL
} // namespace guitextbindings

void RegisterGUITextInternalCalls()
{
    for (const guitextbindings::Row& row : guitextbindings::kRows)
        RegisterInternalCall(row.name, row.function);
}
