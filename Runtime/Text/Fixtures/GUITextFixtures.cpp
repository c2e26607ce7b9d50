/*
 * Writes a StoredGUIText as a class 132 object into a serialized file description.
 * AddGUITextToDescription copies the struct into a temporary object, passes it on for writing and
 * deletes it; the object's Transfer lays the fields out in stored order. The values are not
 * checked on the way, so odd input reaches the file as given.
 */
#include "Runtime/Text/Fixtures/GUITextFixtures.h"

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"

namespace guitextfixtures
{
class GUITextStandIn : public StandIn<GUITextStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // ID 0 gives a null pointer without calling FixtureReference; the font and material below
        // are treated alike.
        PPtr<Velka::GameObject> owner(data.gameObjectPathID != 0 ? FixtureReference(0, data.gameObjectPathID) : 0);
        transfer.Transfer(owner, "m_GameObject", TransferMetaFlags(0x10041));
        // The flag is written as a whole byte holding 0 or 1, and the Align after it pads up to
        // the next field.
        uint8_t enabled = data.enabled ? 1 : 0;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
        transfer.SetVersion(3);
        transfer.Transfer(data.text, "m_Text", TransferMetaFlags(0x800));
        transfer.Align();
        transfer.Transfer(data.anchor, "m_Anchor", TransferMetaFlags(0x800));
        transfer.Transfer(data.alignment, "m_Alignment", TransferMetaFlags(0x800));
        // Vector2f goes through a wrapper field here, as the offset is stored as a nested value.
        Vector2fField offset{data.pixelOffset};
        transfer.Transfer(offset, "m_PixelOffset");
        transfer.Transfer(data.lineSpacing, "m_LineSpacing");
        transfer.Transfer(data.tabSize, "m_TabSize");
        PPtr<Font> font(data.fontPathID != 0 ? FixtureReference(0, data.fontPathID) : 0);
        transfer.Transfer(font, "m_Font");
        PPtr<Velka::Material> material(data.materialPathID != 0 ? FixtureReference(0, data.materialPathID) : 0);
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(data.fontSize, "m_FontSize");
        transfer.Transfer(data.fontStyle, "m_FontStyle");
        ColorRGBA32 color(data.color);
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(data.pixelCorrect, "m_PixelCorrect");
        transfer.Transfer(data.richText, "m_RichText");
    }
    StoredGUIText data;
};
} // namespace guitextfixtures

void AddGUITextToDescription(SerializedFileDescription& description, const StoredGUIText& text, SInt64 localID)
{
    auto* object = MakeStandIn<guitextfixtures::GUITextStandIn>(132);
    object->data = text;
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}
