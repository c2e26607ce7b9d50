// The internal calls of VelkaEngine.Font, VelkaEngine.TextMesh and
// VelkaEngine.TextGenerator, registered by the text module in table order,
// and the managed Font's texture-rebuilt event. Each call does one small
// job; null or destroyed objects raise before anything changes.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Text/TextBindings.h"
#include "Runtime/Text/TextGenerator.h"
#include "Runtime/Text/TextMesh.h"

// A named namespace: the unity build joins this file with the others.
namespace textbindings
{
// The managed CharacterInfo, element of the arrays scripts exchange.
struct ManagedCharacterInfo
{
    // The order and sizes of these fields must match the managed struct, because elements are
    // copied as raw bytes between script arrays and this type.
    int32_t index;
    Rectf uv;
    Rectf vert;
    float width;
    int32_t size;
    int32_t style;
    uint8_t flipped;
    // Spelled out so that value-initialising the struct clears these bytes too, before the whole
    // element is copied to a script.
    uint8_t padding[3];
    int32_t ascent;
};
// The fields before flipped take 4 + 16 + 16 + 4 + 4 + 4 = 48 bytes. The flag and its three
// padding bytes bring ascent to 52, and its four bytes make 56.
static_assert(sizeof(ManagedCharacterInfo) == 56);
static_assert(offsetof(ManagedCharacterInfo, flipped) == 48 && offsetof(ManagedCharacterInfo, ascent) == 52);
// These native types are copied straight into managed arrays further down, so a changed field has
// to stop the build rather than shift the data scripts read.
static_assert(sizeof(UIVertex) == 60 && offsetof(UIVertex, color) == 24 && offsetof(UIVertex, uv0) == 28 &&
              offsetof(UIVertex, tangent) == 44);
static_assert(sizeof(UICharInfo) == 12);
static_assert(sizeof(UILineInfo) == 8);

// Truncation toward zero; NaN and values out of range give 0.
int TruncateToInt(float v) { return std::isfinite(v) && std::fabs(v) < 2147483520.0f ? int(v) : 0; }

// Looks the class up by name on each call and keeps nothing; callers that need the result often
// store what they derive from it.
MonoClass* EngineClass(const char* name) { return scripting_class_from_name(GetScriptingEngineImage(), "VelkaEngine", name); }

MonoClass* StringClass() { return scripting_class_from_name(scripting_get_corlib(), "System", "String"); }

// The elements are references, so they go in through the scripting call that sets an object,
// unlike the plain structs below, which are copied as bytes.
MonoArray* StringArray(const std::vector<VelkaStr>& strings)
{
    MonoArray* array = scripting_array_new(StringClass(), int(sizeof(MonoObject*)), int(strings.size()));
    for (size_t i = 0; i < strings.size(); ++i)
        scripting_array_set_object(array, int(i), reinterpret_cast<MonoObject*>(scripting_string_new(strings[i].c_str())));
    return array;
}

// A null array gives an empty list and null elements are skipped, so the result can be shorter
// than the array: {"A", null, "B"} gives two names.
Font::FontNames NamesFromArray(MonoArray* array)
{
    Font::FontNames names;
    const int n = array != nullptr ? scripting_array_length(array) : 0;
    for (int i = 0; i < n; ++i)
        if (MonoObject* s = scripting_array_get_object(array, i))
            names.push_back(scripting_cpp_string_for(reinterpret_cast<MonoString*>(s)));
    return names;
}

// Unlike GetNativeOrRaise, this returns null for a null wrapper or an object that is not a Font,
// which leaves the caller to deal with a missing font.
Font* FontFromWrapper(MonoObject* wrapper)
{
    return wrapper != nullptr ? dynamic_cast<Font*>(Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(wrapper))) : nullptr;
}

// Font.
MonoArray* Font_GetOSInstalledFontNames()
{
    std::vector<VelkaStr> names;
    GetOSInstalledFontNames(names);
    return StringArray(names);
}
// The managed object already exists when this runs; the native font is made for it. Linking comes
// last, so the wrapper is tied to a font that is already reset and named. A null name becomes an
// empty one.
void Font_CreateFont(MonoObject* self, ICallString name)
{
    const VelkaStr text = name.IsNull() ? VelkaStr() : name.AsUTF8();
    auto* font = static_cast<Font*>(Object::Produce(CLASS_ID(Font), 0, kMemBaseObject, kObjectCreationLocked));
    SmartResetObject(*font);
    font->SetName(text.c_str());
    Scripting::ConnectScriptingWrapperToObject(self, font);
}
void Font_CreateDynamicFont(MonoObject* self, MonoArray* names, int size)
{
    Font* font = Font::CreateDynamicFontFromOSFont(NamesFromArray(names), size);
    // When no font could be made, the wrapper stays unconnected.
    if (font != nullptr)
        Scripting::ConnectScriptingWrapperToObject(self, font);
}
MonoObject* Font_GetMaterial(MonoObject* self)
{
    return Scripting::ScriptingWrapperForInstanceID(Scripting::GetNativeOrRaise<Font>(self)->GetMaterial().GetInstanceID());
}
void Font_SetMaterial(MonoObject* self, MonoObject* material)
{
    Scripting::GetNativeOrRaise<Font>(self)->SetMaterial(PPtr<Velka::Material>(Scripting::GetInstanceIDFromScriptingWrapper(material)));
}
bool Font_HasCharacter(MonoObject* self, uint16_t c) { return Scripting::GetNativeOrRaise<Font>(self)->HasCharacter(c, 0, 0); }
MonoArray* Font_GetFontNames(MonoObject* self)
{
    Font* font = Scripting::GetNativeOrRaise<Font>(self);
    return StringArray(std::vector<VelkaStr>(font->GetFontNames().begin(), font->GetFontNames().end()));
}
void Font_SetFontNames(MonoObject* self, MonoArray* names) { Scripting::GetNativeOrRaise<Font>(self)->SetFontNames(NamesFromArray(names)); }
// Builds one managed element for each stored glyph rectangle. The ascent belongs to the font, so
// each element carries the same value, cut to a whole number.
MonoArray* Font_GetCharacterInfo(MonoObject* self)
{
    Font* font = Scripting::GetNativeOrRaise<Font>(self);
    const Font::CharacterInfos& rects = font->GetCharacterRects();
    MonoArray* array = scripting_array_new(EngineClass("CharacterInfo"), int(sizeof(ManagedCharacterInfo)), int(rects.size()));
    for (size_t i = 0; i < rects.size(); ++i)
    {
        ManagedCharacterInfo info{};
        info.index = int32_t(rects[i].index);
        info.uv = rects[i].uv;
        info.vert = rects[i].vert;
        info.width = rects[i].width;
        info.size = rects[i].size;
        info.style = rects[i].style;
        info.flipped = rects[i].flipped ? 1 : 0;
        info.ascent = TruncateToInt(font->GetAscent());
        std::memcpy(scripting_array_element_ptr(array, int(i), int(sizeof(info))), &info, sizeof(info));
    }
    return array;
}
// The reverse of Font_GetCharacterInfo, except that ascent is not read back because it is no part
// of a glyph. The new list replaces the old one as a whole, and a null array passes an empty list.
void Font_SetCharacterInfo(MonoObject* self, MonoArray* array)
{
    Font* font = Scripting::GetNativeOrRaise<Font>(self);
    Font::CharacterInfos rects;
    const int n = array != nullptr ? scripting_array_length(array) : 0;
    for (int i = 0; i < n; ++i)
    {
        ManagedCharacterInfo info;
        // The element is copied into a local first, so the fields are read from a proper struct
        // and not through a cast pointer into managed memory.
        std::memcpy(&info, scripting_array_element_ptr(array, i, int(sizeof(info))), sizeof(info));
        CharacterInfo rect;
        rect.index = uint32_t(info.index);
        rect.uv = info.uv;
        rect.vert = info.vert;
        rect.width = info.width;
        rect.size = info.size;
        rect.style = info.style;
        rect.flipped = info.flipped != 0;
        rects.push_back(rect);
    }
    font->SetCharacterRects(rects);
}
void Font_RequestCharactersInTexture(MonoObject* self, ICallString characters, int size, int style)
{
    Font* font = Scripting::GetNativeOrRaise<Font>(self);
    // A null string asks for nothing. The font is fetched before this check, so a missing font
    // still raises.
    if (characters.IsNull())
        return;
    // The length counts UTF-16 units, not characters: one character outside the basic plane counts
    // as two.
    const int length = scripting_string_length(characters.str);
    const char16_t* chars = scripting_string_chars(characters.str);
    // Copied because the font takes uint16_t, a different type from char16_t even though both have
    // the same size.
    std::vector<uint16_t> units(chars, chars + length);
    font->RequestCharactersInTexture(units.data(), int(units.size()), size, 1, style);
}
// Answers only for a character that is already in the texture at this size and style. Otherwise it
// returns false and leaves the caller's struct as it was.
bool Font_GetCharacterInfoOf(MonoObject* self, uint16_t c, ManagedCharacterInfo* out, int size, int style)
{
    Font* font = Scripting::GetNativeOrRaise<Font>(self);
    if (!font->HasCharacterInTexture(c, size, style))
        return false;
    ManagedCharacterInfo info{};
    bool flipped = false;
    // The position rectangle comes before the texture rectangle in this call, the other way round
    // from their order in the struct.
    font->GetCharacterRects(c, size, style, info.vert, info.uv, flipped);
    info.index = c;
    info.size = size;
    info.style = style;
    info.flipped = flipped ? 1 : 0;
    info.width = font->GetCharacterAdvance(c, size, style);
    info.ascent = TruncateToInt(font->GetAscent());
    *out = info;
    return true;
}
bool Font_GetDynamic(MonoObject* self) { return Scripting::GetNativeOrRaise<Font>(self)->IsDynamic(); }
// Scripts see whole numbers here, and the fraction is dropped, not rounded: an ascent of 8.9 reads
// as 8.
int Font_GetAscent(MonoObject* self) { return TruncateToInt(Scripting::GetNativeOrRaise<Font>(self)->GetAscent()); }
int Font_GetLineHeight(MonoObject* self) { return TruncateToInt(Scripting::GetNativeOrRaise<Font>(self)->GetLineSpacing()); }
int Font_GetFontSize(MonoObject* self) { return Scripting::GetNativeOrRaise<Font>(self)->GetFontSize(); }

// TextMesh.
TextMesh* Mesh(MonoObject* self) { return Scripting::GetNativeOrRaise<TextMesh>(self); }
MonoString* TextMesh_GetText(MonoObject* self) { return scripting_string_new(Mesh(self)->GetText().c_str()); }
void TextMesh_SetText(MonoObject* self, ICallString text)
{
    // The text mesh is fetched before the string is converted, so a destroyed object raises at
    // once. A null text is then set as an empty one.
    TextMesh* mesh = Mesh(self);
    mesh->SetText(text.IsNull() ? VelkaStr() : text.AsUTF8());
}
MonoObject* TextMesh_GetFont(MonoObject* self) { return Scripting::ScriptingWrapperFor(Mesh(self)->GetFont()); }
void TextMesh_SetFont(MonoObject* self, MonoObject* font)
{
    Mesh(self)->SetFont(PPtr<Font>(Scripting::GetInstanceIDFromScriptingWrapper(font)));
}
// The getter is a template argument, so each property gets a function of its own with a plain
// address that can stand in the table. T must be exactly the getter's return type.
template<class T, T (TextMesh::*get)() const>
T TextMesh_Get(MonoObject* self)
{
    return (Mesh(self)->*get)();
}
// The value goes through the component's own setter, so a script that assigns the value already
// held causes no rebuild.
template<class T, void (TextMesh::*set)(T)>
void TextMesh_Set(MonoObject* self, T value)
{
    (Mesh(self)->*set)(value);
}
// The flag arrives as an int, which does not fit the generic setter, so rich text has its own pair
// of functions.
void TextMesh_SetRichText(MonoObject* self, int value) { Mesh(self)->SetRichText(value != 0); }
bool TextMesh_GetRichText(MonoObject* self) { return Mesh(self)->GetRichText(); }
// The colour is stored in bytes, so a script gets back the nearest stored step and not its exact
// number: byte 128 reads as 128 / 255, about 0.502.
void TextMesh_GetColor(MonoObject* self, ColorRGBAf* out)
{
    const ColorRGBA32 c = Mesh(self)->GetColor();
    *out = ColorRGBAf(float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f);
}
void TextMesh_SetColor(MonoObject* self, const ColorRGBAf* value) { Mesh(self)->SetColor(ColorToBytes(*value)); }

// TextGenerator: the managed object keeps the native one in m_Ptr.
int PointerOffset()
{
    // Kept once found. While it is still -1, because the class or the field was not there, the
    // next call looks again.
    static int offset = -1;
    if (offset < 0)
        if (MonoClass* klass = EngineClass("TextGenerator"))
            if (MonoClassField* field = scripting_class_get_field_from_name(klass, "m_Ptr"))
                offset = scripting_field_get_offset(field);
    return offset;
}
// Gives the address of the field inside the managed object, so callers can both read and replace
// the pointer. The result is null for a null object or while the field's offset is unknown.
TextGenerator** PointerSlot(MonoObject* self)
{
    const int offset = PointerOffset();
    return self != nullptr && offset >= 0 ? reinterpret_cast<TextGenerator**>(reinterpret_cast<char*>(self) + offset) : nullptr;
}
// The raise leaves this function, so the pointer read below it is not null. The calls that work on
// a generator fetch it through here.
TextGenerator* GetRef(MonoObject* self)
{
    TextGenerator** slot = PointerSlot(self);
    if (slot == nullptr || *slot == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *slot;
}
// The managed object owns the new generator through its field, and Generator_Dispose is what
// deletes it.
void Generator_Init(MonoObject* self)
{
    if (TextGenerator** slot = PointerSlot(self))
        *slot = new TextGenerator();
}
void Generator_Dispose(MonoObject* self)
{
    if (TextGenerator** slot = PointerSlot(self))
        delete *slot;
}
// The parameters must keep the order and types of the managed declaration, since nothing checks
// them against it. Structs come in by pointer, and the result tells whether the generator ended up
// valid.
bool Generator_Populate(MonoObject* self, ICallString text, MonoObject* font, const ColorRGBAf* color, int fontSize, float scaleFactor,
                        float lineSpacing, int style, bool richText, bool bestFit, int minSize, int maxSize, int verticalOverflow,
                        int horizontalOverflow, bool updateBounds, int anchor, const Vector2f* extents, const Vector2f* pivot,
                        bool keepGoing)
{
    TextGenerator* generator = GetRef(self);
    TextGenerationSettings s;
    s.color = ColorToBytes(*color);
    s.fontSize = fontSize;
    s.scaleFactor = scaleFactor;
    s.lineSpacing = lineSpacing;
    s.fontStyle = style;
    s.richText = richText;
    s.bestFit = bestFit;
    s.minSize = minSize;
    s.maxSize = maxSize;
    s.verticalOverflow = verticalOverflow;
    s.horizontalOverflow = horizontalOverflow;
    s.updateBounds = updateBounds;
    s.anchor = anchor;
    s.extents = *extents;
    s.pivot = *pivot;
    // Not a parameter of this call, so scripts cannot choose it.
    s.swizzleColors = false;
    s.keepGoing = keepGoing;
    // Kept in a named local so the bytes stay alive while Populate reads them through a pointer
    // and a length.
    const VelkaStr utf8 = text.IsNull() ? VelkaStr() : text.AsUTF8();
    generator->Populate(utf8.data(), utf8.size(), FontFromWrapper(font), s);
    return generator->IsValid();
}
// Only the width and height carry information; the rectangle starts at the origin.
void Generator_GetRectExtents(MonoObject* self, Rectf* out)
{
    const TextGenerator* generator = GetRef(self);
    *out = Rectf(0.0f, 0.0f, generator->GetWidth(), generator->GetHeight());
}
// A generator that is not valid counts as empty, whatever its buffers hold. The character and line
// counts follow the same rule.
int Generator_GetVertexCount(MonoObject* self)
{
    const TextGenerator* generator = GetRef(self);
    return generator->IsValid() ? generator->GetVertexCount() : 0;
}
int Generator_GetCharacterCount(MonoObject* self)
{
    const TextGenerator* generator = GetRef(self);
    return generator->IsValid() ? int(generator->GetCharacters().size()) : 0;
}
int Generator_GetLineCount(MonoObject* self)
{
    const TextGenerator* generator = GetRef(self);
    return generator->IsValid() ? int(generator->GetLines().size()) : 0;
}
int Generator_GetFontSizeUsedForBestFit(MonoObject* self) { return GetRef(self)->GetFontSizeUsedForBestFit(); }

// Copies n elements into the list's backing array, replacing it only when it
// is too short; the size becomes n and the version goes up.
template<class T>
void FillList(MonoObject* list, const char* elementClass, const T* elements, int n)
{
    // The list's fields are reached by byte offsets taken from the layout, as there is no native
    // type for a managed list.
    const ScriptingListLayout& layout = GetScriptingListLayout();
    char* base = reinterpret_cast<char*>(list);
    auto** items = reinterpret_cast<MonoArray**>(base + layout.itemsOffset);
    // The new array is a reference placed in a managed object, so it goes through the collector's
    // store call and not a plain assignment.
    if (*items == nullptr || scripting_array_length(*items) < n)
        scripting_gc_store_object(items, reinterpret_cast<MonoObject*>(scripting_array_new(EngineClass(elementClass), int(sizeof(T)), n)));
    // An empty vector may return a null data pointer, and an empty array has no first element to
    // address. When the array is longer than n, the elements past n keep their old bytes but lie
    // outside the list's size.
    if (n > 0)
        std::memcpy(scripting_array_element_ptr(*items, 0, int(sizeof(T))), elements, sizeof(T) * size_t(n));
    *reinterpret_cast<int32_t*>(base + layout.sizeOffset) = n;
    // Managed enumerators compare this number, so a loop that is running over the list notices
    // that its contents were replaced.
    ++*reinterpret_cast<int32_t*>(base + layout.versionOffset);
}
// Makes an array of exactly n elements on each call, where FillList reuses the list's storage.
// Zero gives an empty array, not null.
template<class T>
MonoArray* NewArray(const char* elementClass, const T* elements, int n)
{
    MonoArray* array = scripting_array_new(EngineClass(elementClass), int(sizeof(T)), n);
    if (n > 0)
        std::memcpy(scripting_array_element_ptr(array, 0, int(sizeof(T))), elements, sizeof(T) * size_t(n));
    return array;
}
// Called before the generator is fetched, so a null list raises the argument exception even when
// the generator is missing as well.
void RequireList(MonoObject* list)
{
    if (list == nullptr)
        Scripting::RaiseArgumentException("The results list cannot be null");
}
void Generator_GetVertices(MonoObject* self, MonoObject* list)
{
    RequireList(list);
    const TextGenerator* g = GetRef(self);
    FillList(list, "UIVertex", g->GetVertices().data(), int(g->GetVertices().size()));
}
// An invalid generator gives an empty array, in step with the vertex count that scripts read.
MonoArray* Generator_GetVerticesArray(MonoObject* self)
{
    const TextGenerator* g = GetRef(self);
    return NewArray("UIVertex", g->GetVertices().data(), g->IsValid() ? g->GetVertexCount() : 0);
}
void Generator_GetCharacters(MonoObject* self, MonoObject* list)
{
    RequireList(list);
    const TextGenerator* g = GetRef(self);
    FillList(list, "UICharInfo", g->GetCharacters().data(), int(g->GetCharacters().size()));
}
MonoArray* Generator_GetCharactersArray(MonoObject* self)
{
    const TextGenerator* g = GetRef(self);
    return NewArray("UICharInfo", g->GetCharacters().data(), g->IsValid() ? int(g->GetCharacters().size()) : 0);
}
void Generator_GetLines(MonoObject* self, MonoObject* list)
{
    RequireList(list);
    const TextGenerator* g = GetRef(self);
    FillList(list, "UILineInfo", g->GetLines().data(), int(g->GetLines().size()));
}
MonoArray* Generator_GetLinesArray(MonoObject* self)
{
    const TextGenerator* g = GetRef(self);
    return NewArray("UILineInfo", g->GetLines().data(), g->IsValid() ? int(g->GetLines().size()) : 0);
}

// The function is held without its type, so a changed signature gives no compile error here; the
// managed declaration has to be changed along with it.
struct InternalCallRow
{
    const char* name;
    const void* function;
};
// Adjacent string literals join, so "TextMesh::get_text" becomes "VelkaEngine.TextMesh::get_text".
#define VELKA_ICALL(name, function)                                   \
    {                                                                 \
        "VelkaEngine." name, reinterpret_cast<const void*>(&function) \
    }
// Makes two rows, for the getter and the setter, which must share one Type. The parentheses around
// the template arguments keep their comma from splitting the inner macro's arguments.
#define VELKA_TEXT_MESH_PROPERTY(managed, Type, Name)                                  \
    VELKA_ICALL("TextMesh::get_" managed, (TextMesh_Get<Type, &TextMesh::Get##Name>)), \
        VELKA_ICALL("TextMesh::set_" managed, (TextMesh_Set<Type, &TextMesh::Set##Name>))

// The names are matched as text with the managed declarations, so they must agree letter for
// letter. The row of nulls at the end is what stops the registration loop.
const InternalCallRow kInternalCalls[] = {
    VELKA_ICALL("TextMesh::get_text", TextMesh_GetText),
    VELKA_ICALL("TextMesh::set_text", TextMesh_SetText),
    VELKA_ICALL("TextMesh::get_font", TextMesh_GetFont),
    VELKA_ICALL("TextMesh::set_font", TextMesh_SetFont),
    VELKA_TEXT_MESH_PROPERTY("fontSize", int, FontSize),
    VELKA_TEXT_MESH_PROPERTY("fontStyle", int, FontStyle),
    VELKA_TEXT_MESH_PROPERTY("offsetZ", float, OffsetZ),
    VELKA_TEXT_MESH_PROPERTY("alignment", int, Alignment),
    VELKA_TEXT_MESH_PROPERTY("anchor", int, Anchor),
    VELKA_TEXT_MESH_PROPERTY("characterSize", float, CharacterSize),
    VELKA_TEXT_MESH_PROPERTY("lineSpacing", float, LineSpacing),
    VELKA_TEXT_MESH_PROPERTY("tabSize", float, TabSize),
    VELKA_ICALL("TextMesh::get_richText", TextMesh_GetRichText),
    VELKA_ICALL("TextMesh::set_richText", TextMesh_SetRichText),
    VELKA_ICALL("TextMesh::INTERNAL_get_color", TextMesh_GetColor),
    VELKA_ICALL("TextMesh::INTERNAL_set_color", TextMesh_SetColor),
    VELKA_ICALL("Font::GetOSInstalledFontNames", Font_GetOSInstalledFontNames),
    VELKA_ICALL("Font::Internal_CreateFont", Font_CreateFont),
    VELKA_ICALL("Font::Internal_CreateDynamicFont", Font_CreateDynamicFont),
    VELKA_ICALL("Font::get_material", Font_GetMaterial),
    VELKA_ICALL("Font::set_material", Font_SetMaterial),
    VELKA_ICALL("Font::HasCharacter", Font_HasCharacter),
    VELKA_ICALL("Font::get_fontNames", Font_GetFontNames),
    VELKA_ICALL("Font::set_fontNames", Font_SetFontNames),
    VELKA_ICALL("Font::get_characterInfo", Font_GetCharacterInfo),
    VELKA_ICALL("Font::set_characterInfo", Font_SetCharacterInfo),
    VELKA_ICALL("Font::RequestCharactersInTexture", Font_RequestCharactersInTexture),
    VELKA_ICALL("Font::GetCharacterInfo", Font_GetCharacterInfoOf),
    VELKA_ICALL("Font::get_dynamic", Font_GetDynamic),
    VELKA_ICALL("Font::get_ascent", Font_GetAscent),
    VELKA_ICALL("Font::get_lineHeight", Font_GetLineHeight),
    VELKA_ICALL("Font::get_fontSize", Font_GetFontSize),
    VELKA_ICALL("TextGenerator::Init", Generator_Init),
    VELKA_ICALL("TextGenerator::Dispose_cpp", Generator_Dispose),
    VELKA_ICALL("TextGenerator::INTERNAL_CALL_Populate_Internal_cpp", Generator_Populate),
    VELKA_ICALL("TextGenerator::INTERNAL_get_rectExtents", Generator_GetRectExtents),
    VELKA_ICALL("TextGenerator::get_vertexCount", Generator_GetVertexCount),
    VELKA_ICALL("TextGenerator::GetVerticesInternal", Generator_GetVertices),
    VELKA_ICALL("TextGenerator::GetVerticesArray", Generator_GetVerticesArray),
    VELKA_ICALL("TextGenerator::get_characterCount", Generator_GetCharacterCount),
    VELKA_ICALL("TextGenerator::GetCharactersInternal", Generator_GetCharacters),
    VELKA_ICALL("TextGenerator::GetCharactersArray", Generator_GetCharactersArray),
    VELKA_ICALL("TextGenerator::get_lineCount", Generator_GetLineCount),
    VELKA_ICALL("TextGenerator::GetLinesInternal", Generator_GetLines),
    VELKA_ICALL("TextGenerator::GetLinesArray", Generator_GetLinesArray),
    VELKA_ICALL("TextGenerator::get_fontSizeUsedForBestFit", Generator_GetFontSizeUsedForBestFit),
    {nullptr, nullptr},
};
#undef VELKA_TEXT_MESH_PROPERTY
#undef VELKA_ICALL
} // namespace textbindings

// Runs until it meets the row with a null name, so new rows must go before that one.
void RegisterTextInternalCalls()
{
    for (const textbindings::InternalCallRow* row = textbindings::kInternalCalls; row->name != nullptr; ++row)
        RegisterInternalCall(row->name, row->function);
}

// Without a cached wrapper or an engine image there is nothing managed to tell, so the call ends
// quietly. It does not create a wrapper just to raise the event.
void InvokeManagedFontTextureRebuilt(Font& font)
{
    MonoObject* wrapper = font.GetCachedScriptingObject();
    if (wrapper == nullptr || GetScriptingEngineImage() == nullptr)
        return;
    // Looked up once and then kept for all fonts. While it is still null, each call tries again.
    static ScriptingMethodMono method;
    if (method.IsNull())
        if (MonoClass* klass = textbindings::EngineClass("Font"))
            method = scripting_method_from_class(klass, "InvokeTextureRebuilt_Internal", 1);
    if (method.IsNull())
        return;
    // The method is invoked without an instance, so the font's wrapper travels as its one
    // argument, matching the count of 1 in the lookup.
    void* arguments[] = {wrapper};
    MonoObject* exception = nullptr;
    scripting_method_invoke(method, nullptr, arguments, &exception);
    // An exception thrown by a script's handler is logged against this font and goes no further,
    // so the native caller carries on.
    if (exception != nullptr)
        Scripting::LogException(exception, font.GetInstanceID(), "");
}
