/*
 * Turns plain structs describing a Font or a TextMesh into stored objects inside a serialized file
 * description. An Add function copies the caller's struct into a temporary object, hands that to
 * AddObjectToDescription and deletes it; the object's Transfer decides field order, versions and
 * padding. Character records take their layout from a thread-local version, which has to be set
 * before a font is written and put back afterwards. The built-in Arial takes the same path, with
 * font bytes made by WriteOutlineFont instead of read from disk.
 */
#include "Runtime/Text/Fixtures/FontFixtures.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Fixtures/OutlineFontWriter.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Refers to a Rectf owned by someone else and gives it the stored field names, so a transfer works
// directly on the owner's four values. The referenced rectangle must outlive the wrapper.
struct StoredRectField
{
    Rectf& r;
    static constexpr const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r.x, "x");
        transfer.Transfer(r.y, "y");
        transfer.Transfer(r.width, "width");
        transfer.Transfer(r.height, "height");
    }
};

struct StoredCharacterInfoField
{
    StoredCharacterInfo value;
    // The layout is taken from a default element too, so the version is the writer's.
    static inline thread_local int version = 2;
    static constexpr const char* GetTypeString() { return "CharacterInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The same variable sets the declared version and decides below whether width is present,
        // so the two cannot disagree within one record.
        transfer.SetVersion(version);
        transfer.Transfer(value.index, "index");
        StoredRectField uv{value.uv};
        StoredRectField vert{value.vert};
        transfer.Transfer(uv, "uv");
        transfer.Transfer(vert, "vert");
        if (version >= 2)
            transfer.Transfer(value.width, "width");
        transfer.Transfer(value.flipped, "flipped");
        // The flag before this is a single byte; the padding keeps the next record of the array
        // aligned.
        transfer.Align();
    }
};

class FontStandIn : public StandIn<FontStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of the calls below is the stored layout: moving a line or dropping an Align
        // shifts the fields after it.
        transfer.SetVersion(data.version);
        transfer.Transfer(data.name, "m_Name");
        transfer.Transfer(data.asciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(data.kerning, "m_Kerning");
        transfer.Transfer(data.lineSpacing, "m_LineSpacing");
        transfer.Transfer(data.characterSpacing, "m_CharacterSpacing");
        transfer.Transfer(data.characterPadding, "m_CharacterPadding");
        transfer.Transfer(data.convertCase, "m_ConvertCase");
        // A path ID of 0 bypasses FixtureReference and leaves the pointer null; other values
        // become a reference to that local ID in file 0, the same file. The texture, owner and
        // font pointers follow the same rule.
        PPtr<Velka::Material> material(data.materialPathID != 0 ? FixtureReference(0, data.materialPathID) : 0);
        transfer.Transfer(material, "m_DefaultMaterial");
        // The plain records have no Transfer of their own, so they are copied into wrappers that
        // do. The copies are local: changes made to them by a transfer would not reach
        // data.characterRects.
        std::vector<StoredCharacterInfoField> rects;
        for (const StoredCharacterInfo& info : data.characterRects)
            rects.push_back(StoredCharacterInfoField{info});
        transfer.Transfer(rects, "m_CharacterRects");
        PPtr<Texture> texture(data.texturePathID != 0 ? FixtureReference(0, data.texturePathID) : 0);
        transfer.Transfer(texture, "m_Texture", TransferMetaFlags(1));
        KerningArray kerning{data.kerningValues};
        transfer.Transfer(kerning, "m_KerningValues", TransferMetaFlags(1));
        transfer.Transfer(data.pixelScale, "m_PixelScale", TransferMetaFlags(1));
        transfer.Align();
        // The two version tests overlap. Version 1 writes only the grid block, versions 2 and 3
        // write both, and version 4 writes only the font data block.
        if (data.version <= 3)
        {
            transfer.Transfer(data.gridFont, "m_GridFont");
            // The counts and per-character widths exist in the layout only when the grid flag just
            // written is true.
            if (data.gridFont)
            {
                transfer.Transfer(data.fontCountX, "m_FontCountX");
                transfer.Transfer(data.fontCountY, "m_FontCountY");
                transfer.Transfer(data.perCharacterKerning, "m_PerCharacterKerning");
            }
        }
        if (data.version >= 2)
        {
            transfer.Transfer(data.fontData, "m_FontData", TransferMetaFlags(1));
            transfer.Align();
            transfer.Transfer(data.fontSize, "m_FontSize", TransferMetaFlags(1));
            transfer.Transfer(data.ascent, "m_Ascent", TransferMetaFlags(1));
            transfer.Transfer(data.defaultStyle, "m_DefaultStyle", TransferMetaFlags(1));
            transfer.Transfer(data.fontNames, "m_FontNames", TransferMetaFlags(1));
            // The fallback list is written empty, since StoredFont has no field for it, but its
            // place in the layout must still be filled.
            std::vector<PPtr<Font>> fallbacks;
            transfer.Transfer(fallbacks, "m_FallbackFonts", TransferMetaFlags(1));
            transfer.Align();
            transfer.Transfer(data.renderingMode, "m_FontRenderingMode");
        }
    }
    // The stored "map" of kerning pairs, in the order the test gives.
    struct KerningArray
    {
        std::vector<std::pair<std::pair<uint16_t, uint16_t>, float>>& entries;
    };
    StoredFont data;
};
} // namespace

// Lets the pair list be written as a container with the type name "map" while keeping the given
// order and any duplicate keys, which a std::map would sort and drop. The specialization must
// stand before the first use that would instantiate the general template for KerningArray.
template<>
struct SerializeTraits<FontStandIn::KerningArray>
{
    static const char* GetTypeString(const void* = nullptr) { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return true; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(FontStandIn::KerningArray& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries);
    }
};

namespace
{
class TextMeshStandIn : public StandIn<TextMeshStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Typed as the component stores it, so a type-tree read keeps it.
        PPtr<Velka::GameObject> owner(data.gameObjectPathID != 0 ? FixtureReference(0, data.gameObjectPathID) : 0);
        transfer.Transfer(owner, "m_GameObject", TransferMetaFlags(0x10041));
        transfer.SetVersion(3);
        transfer.Transfer(data.text, "m_Text");
        transfer.Transfer(data.offsetZ, "m_OffsetZ");
        transfer.Transfer(data.characterSize, "m_CharacterSize");
        transfer.Transfer(data.lineSpacing, "m_LineSpacing");
        transfer.Transfer(data.anchor, "m_Anchor");
        transfer.Transfer(data.alignment, "m_Alignment");
        transfer.Transfer(data.tabSize, "m_TabSize");
        transfer.Transfer(data.fontSize, "m_FontSize");
        transfer.Transfer(data.fontStyle, "m_FontStyle");
        transfer.Transfer(data.richText, "m_RichText");
        // Pads after the one-byte rich text flag, so the font reference starts aligned.
        transfer.Align();
        PPtr<Font> font(data.fontPathID != 0 ? FixtureReference(0, data.fontPathID) : 0);
        transfer.Transfer(font, "m_Font");
        ColorRGBA32 color(data.color);
        transfer.Transfer(color, "m_Color");
    }
    StoredTextMesh data;
};
} // namespace

void AddTextMeshToDescription(SerializedFileDescription& description, const StoredTextMesh& mesh, SInt64 localID)
{
    // Transfer needs fields it can modify, so the const input is copied into a temporary object,
    // which is deleted once it has been added.
    TextMeshStandIn* object = MakeStandIn<TextMeshStandIn>(102);
    object->data = mesh;
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}

void AddFontToDescription(SerializedFileDescription& description, const StoredFont& font, SInt64 localID)
{
    FontStandIn* object = MakeStandIn<FontStandIn>(128);
    object->data = font;
    // Set before the object is added because the records read it during the transfer. It goes back
    // to 2 at the end so that a later font on this thread does not inherit version 1.
    StoredCharacterInfoField::version = font.characterInfoVersion;
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
    StoredCharacterInfoField::version = 2;
}

SerializedFileDescription MakeFontFile(const StoredFont& font, bool bigEndian, bool typeTrees)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    AddFontToDescription(description, font, 1);
    return description;
}

void AddBuiltinFontResources(SerializedFileDescription& description, SInt64 materialID, SInt64 textureID)
{
    OutlineFont outline;
    outline.family = "Arial";
    // Ascender and descender span 900 + 124 = 1024 units, exactly the default em of OutlineFont.
    outline.ascender = 900;
    outline.descender = -124;
    OutlineGlyph space;
    space.character = ' ';
    space.advance = 320;
    outline.glyphs.push_back(space);
    // Covers 0x21 to 0x7E, 94 characters, after the space. The ascending order matters because
    // WriteOutlineFont emits its character segments in list order.
    for (uint16_t c = 0x21; c < 0x7F; ++c)
    {
        // A box with a hole, so glyphs have edges inside as well as out.
        OutlineGlyph glyph = OutlineSquareGlyph(c, 64, 0, 576, 704, 640);
        std::vector<OutlinePoint> hole = OutlineRectangle(192, 128, 448, 576);
        // Reversing the points makes the inner contour run against the outer one, so their
        // windings cancel inside it. Run the same way, the inner box would be filled too.
        std::reverse(hole.begin(), hole.end());
        glyph.contours.push_back(hole);
        outline.glyphs.push_back(glyph);
    }
    StoredFont font;
    font.name = "Arial.ttf";
    font.convertCase = -2;
    font.lineSpacing = 16.0f;
    font.fontSize = 16.0f;
    font.fontData = WriteOutlineFont(outline);
    font.fontNames = {"Arial"};
    // StoredFont keeps these two path IDs in 32 bits, so the IDs passed in must fit that range.
    font.materialPathID = SInt32(materialID);
    font.texturePathID = SInt32(textureID);
    AddFontToDescription(description, font, 10102);
}

std::string DebianDejaVuFolder() { return "/usr/share/fonts/truetype/dejavu"; }

std::vector<char> ReadDebianFontFile(const char* fileName)
{
    // Binary mode keeps the bytes unchanged on platforms that translate line endings. An empty
    // file gives the same empty result as one that cannot be opened.
    std::ifstream file(DebianDejaVuFolder() + "/" + fileName, std::ios::binary);
    if (!file)
        return {};
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
