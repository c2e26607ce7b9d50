/*
 * Checks the serialized form of GUI styles, rect offsets and animation curves against byte
 * streams, type trees and values spelled out by hand. The plain reader takes fields back in
 * written order, while the safe reader gets a fixture that also describes the stored layout and
 * can therefore differ from the current one. Small structs with their own Transfer produce such
 * differing layouts under the type name of the real class. Reference remapping is checked with a
 * functor that logs each ID it is handed and answers with a recognisable new one.
 */
#include "Runtime/IMGUI/GUIStyle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/RemapPPtrTransfer.h"

namespace
{
// Expected streams, word by word in either byte order.
struct Bytes
{
    // False gives least significant byte first, which is what the tests expect of an unswapped
    // stream, so they assume a little-endian host.
    bool swap = false;
    std::vector<UInt8> data;
    void Word(UInt32 v)
    {
        // The cast keeps the low eight bits of each shift. For 0x01020304 the swapped order shifts
        // by 24, 16, 8, 0 and appends 01 02 03 04; the other shifts by 0, 8, 16, 24 and appends 04
        // 03 02 01.
        for (int i = 0; i < 4; ++i)
            data.push_back(UInt8(swap ? v >> (24 - 8 * i) : v >> (8 * i)));
    }
    void Int(SInt32 v) { Word(UInt32(v)); }
    void Float(float f)
    {
        UInt32 v;
        // Copies the bit pattern, since a numeric cast would turn 1.0f into 1 while the stream
        // holds 0x3F800000.
        std::memcpy(&v, &f, 4);
        Word(v);
    }
    // A reference written outside a file: the instance ID, a zero path ID.
    void Reference(SInt32 id)
    {
        // Twelve bytes in all. The path ID is 64 bits wide, and because it is zero its two halves
        // look the same in either byte order.
        Int(id);
        Word(0);
        Word(0);
    }
    // Appends the bytes as listed whatever the byte order, which suits bools and padding.
    void Raw(std::initializer_list<UInt8> bytes) { data.insert(data.end(), bytes); }
};

// Flattens a node and its following siblings, recursing into children, so that one string
// comparison covers names, types, nesting and alignment. An entry reads "name:type", then "|" if
// the stream aligns after it, then its children in braces, then a space. That space also follows
// the last child, which is why expected strings end in " }".
std::string Describe(TypeTreeIterator it)
{
    std::string out;
    for (; !it.IsNull(); it = it.Next())
    {
        out += std::string(it.Name()) + ":" + it.Type();
        if (it.GetNode().m_MetaFlag & kAlignAfterField)
            out += "|";
        TypeTreeIterator children = it.Children();
        if (!children.IsNull())
            out += "{" + Describe(children) + "}";
        out += " ";
    }
    return out;
}

// Neighbouring fields get different values, some of them negative, so that a skipped, swapped or
// sign-damaged field shows up. The fractions are exact in binary, which lets the comparisons use
// plain equality.
GUIStyle FilledStyle()
{
    GUIStyle style;
    style.name = "label";
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        // The remapping test relies on these IDs: 100 to 107 for the states, then 200 for the
        // font.
        style.states[i].background.instanceID = 100 + i;
        style.states[i].textColor = ColorRGBAf(0.125f * float(i), 0.5f, 0.25f, 0.75f);
    }
    style.border = {1, 2, 3, 4};
    style.margin = {-5, 6, 7, 8};
    style.padding = {9, 10, 11, 12};
    style.overflow = {13, 14, 15, -16};
    style.font.instanceID = 200;
    style.fontSize = 17;
    style.fontStyle = 2;
    style.alignment = 4;
    // The two bools of a pair sit side by side in the stream, so they are set to opposite values
    // here and for the stretch flags; an exchange would otherwise go unnoticed.
    style.wordWrap = true;
    style.richText = false;
    style.textClipping = 1;
    style.imagePosition = 3;
    style.contentOffset = {1.5f, -2.5f};
    style.fixedWidth = 64.0f;
    style.fixedHeight = 32.0f;
    style.stretchWidth = false;
    style.stretchHeight = true;
    return style;
}

// Uses non-fatal expectations throughout, so one differing field does not hide the others.
void ExpectSameStyle(const GUIStyle& a, const GUIStyle& b)
{
    EXPECT_EQ(a.name, b.name);
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        EXPECT_EQ(a.states[i].background.instanceID, b.states[i].background.instanceID) << i;
        EXPECT_TRUE(a.states[i].textColor == b.states[i].textColor) << i;
    }
    // The index printed on failure follows this order: 0 is border, 1 margin, 2 padding, 3
    // overflow.
    const RectOffset* ao[] = {&a.border, &a.margin, &a.padding, &a.overflow};
    const RectOffset* bo[] = {&b.border, &b.margin, &b.padding, &b.overflow};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ao[i]->left, bo[i]->left) << i;
        EXPECT_EQ(ao[i]->right, bo[i]->right) << i;
        EXPECT_EQ(ao[i]->top, bo[i]->top) << i;
        EXPECT_EQ(ao[i]->bottom, bo[i]->bottom) << i;
    }
    EXPECT_EQ(a.font.instanceID, b.font.instanceID);
    EXPECT_EQ(a.fontSize, b.fontSize);
    EXPECT_EQ(a.fontStyle, b.fontStyle);
    EXPECT_EQ(a.alignment, b.alignment);
    EXPECT_EQ(a.wordWrap, b.wordWrap);
    EXPECT_EQ(a.richText, b.richText);
    EXPECT_EQ(a.textClipping, b.textClipping);
    EXPECT_EQ(a.imagePosition, b.imagePosition);
    EXPECT_EQ(a.contentOffset.x, b.contentOffset.x);
    EXPECT_EQ(a.contentOffset.y, b.contentOffset.y);
    EXPECT_EQ(a.fixedWidth, b.fixedWidth);
    EXPECT_EQ(a.fixedHeight, b.fixedHeight);
    EXPECT_EQ(a.stretchWidth, b.stretchWidth);
    EXPECT_EQ(a.stretchHeight, b.stretchHeight);
}

// An older stored style: the same children without m_RichText, with
// m_FontSize stored as a 16-bit number and m_FixedWidth as a double.
struct OlderStyle
{
    GUIStyle style;
    // Written in place of style.fontSize, so the 17 from FilledStyle never reaches the stored data
    // and a reader must come back with 21.
    UInt16 fontSize = 21;
    // 48.0 is exact as a float too, so narrowing it loses nothing.
    double fixedWidth = 48.0;
    static constexpr const char* GetTypeString() { return "GUIStyle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order matches the states array: m_Hover belongs to states[1].
        static const char* const kStateNames[8] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                   "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
        transfer.Transfer(style.name, "m_Name");
        transfer.Align();
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(style.states[i], kStateNames[i]);
        transfer.Transfer(style.border, "m_Border");
        transfer.Transfer(style.margin, "m_Margin");
        transfer.Transfer(style.padding, "m_Padding");
        transfer.Transfer(style.overflow, "m_Overflow");
        transfer.Transfer(style.font, "m_Font");
        transfer.Transfer(fontSize, "m_FontSize");
        transfer.Transfer(style.fontStyle, "m_FontStyle");
        transfer.Transfer(style.alignment, "m_Alignment");
        transfer.Transfer(style.wordWrap, "m_WordWrap");
        // Only one bool precedes this alignment because m_RichText is absent, so three padding
        // bytes follow it instead of two.
        transfer.Align();
        transfer.Transfer(style.textClipping, "m_TextClipping");
        transfer.Transfer(style.imagePosition, "m_ImagePosition");
        transfer.Transfer(style.contentOffset, "m_ContentOffset");
        transfer.Transfer(fixedWidth, "m_FixedWidth");
        transfer.Transfer(style.fixedHeight, "m_FixedHeight");
        transfer.Transfer(style.stretchWidth, "m_StretchWidth");
        transfer.Transfer(style.stretchHeight, "m_StretchHeight");
        transfer.Align();
    }
};

// A state and an offset stored under other type names, read by their
// children.
struct RenamedTypes
{
    GUIStyleState state;
    RectOffset offset;
    static constexpr const char* GetTypeString() { return "GUIStyle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The field names are the ones GUIStyle uses for states[1] and padding. Only the type
        // strings differ, so a reader that insisted on equal types would drop both values.
        transfer.TransferWithTypeString(state, "m_Hover", "OldStyleState");
        transfer.TransferWithTypeString(offset, "m_Padding", "Offsets");
    }
};

// Logs IDs in the order they are visited and answers with the ID plus 1000, so a replaced
// reference is easy to tell from an untouched one: 200 becomes 1200.
struct RecordingFunctor : GenerateIDFunctor
{
    std::vector<int> seen;
    int GenerateInstanceID(int instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID + 1000;
    }
};
} // namespace

// Builds the whole stream by hand from the default values. With an empty name it has 348 bytes: 4
// for the name, 224 for the states, 64 for the offsets, 12 for the font and 44 for the rest.
// "hello" makes that 356.
TEST(GUIStyleTransfer, DefaultAndNamedStylesStreamTheirFixedLayoutInBothByteOrders)
{
    for (bool swap : {false, true})
    {
        // The empty name needs no padding after its length word; the five letters need three
        // bytes.
        for (const char* name : {"", "hello"})
        {
            SCOPED_TRACE(std::string(swap ? "swapped " : "native ") + name);
            GUIStyle style;
            style.name = name;
            Bytes expected{swap, {}};
            expected.Word(UInt32(std::strlen(name)));
            for (const char* c = name; *c != '\0'; ++c)
                expected.data.push_back(UInt8(*c));
            // The name is the first field, so the total size so far decides the padding: "hello"
            // fills 4 + 5 = 9 bytes and grows to 12.
            while (expected.data.size() % 4 != 0)
                expected.data.push_back(0);
            for (int i = 0; i < 8; ++i)
            {
                expected.Reference(0);
                // The default text colour is opaque black, in the order r, g, b, a.
                for (float f : {0.0f, 0.0f, 0.0f, 1.0f})
                    expected.Float(f);
            }
            // Border, margin, padding and overflow, four integers each.
            for (int i = 0; i < 16; ++i)
                expected.Int(0);
            expected.Reference(0);
            // Font size, font style and alignment.
            for (int i = 0; i < 3; ++i)
                expected.Int(0);
            // Word wrap is off and rich text on by default; two padding bytes complete the word.
            expected.Raw({0, 1, 0, 0});
            // Text clipping, then image position.
            expected.Int(0);
            expected.Int(0);
            // Both parts of the content offset, then the fixed width and height.
            for (int i = 0; i < 4; ++i)
                expected.Float(0.0f);
            // Stretch width is on and stretch height off, padded as above.
            expected.Raw({1, 0, 0, 0});

            SerializeByteArray bytes;
            WriteToBytes(style, bytes, swap);
            EXPECT_EQ(std::vector<UInt8>(bytes.begin(), bytes.end()), expected.data);
        }
    }
}

TEST(GUIStyleTransfer, TypeTreeDeclaresEveryChildInOrderWithAlignmentAfterTheBoolPairs)
{
    GUIStyle style;
    TypeTree tree;
    GenerateTypeTree(style, tree);
    EXPECT_STREQ(tree.Root().Type(), "GUIStyle");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 1);
    const std::string state =
        "{m_Background:PPtr<Texture2D>{m_FileID:int m_PathID:SInt64 } m_TextColor:ColorRGBA{r:float g:float b:float a:float } } ";
    const std::string offset = "{m_Left:int m_Right:int m_Top:int m_Bottom:int } ";
    // Both the string and the array inside it carry the alignment flag, hence two bars.
    std::string expected = "m_Name:string|{Array:Array|{size:int data:char } } ";
    for (const char* name : {"m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"})
        expected += std::string(name) + ":GUIStyleState" + state;
    for (const char* name : {"m_Border", "m_Margin", "m_Padding", "m_Overflow"})
        expected += std::string(name) + ":RectOffset" + offset;
    // The bar stands after the second bool of each pair only, so the two share one aligned word.
    expected += "m_Font:PPtr<Font>{m_FileID:int m_PathID:SInt64 } m_FontSize:int m_FontStyle:int m_Alignment:int "
                "m_WordWrap:bool m_RichText:bool| m_TextClipping:int m_ImagePosition:int m_ContentOffset:Vector2f{x:float y:float } "
                "m_FixedWidth:float m_FixedHeight:float m_StretchWidth:bool m_StretchHeight:bool| ";
    EXPECT_EQ(Describe(tree.Root().Children()), expected);
    // Masks out the two alignment flags; no other flag may be set on a direct child of the root.
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        EXPECT_EQ(it.GetNode().m_MetaFlag & ~UInt32(kAlignAfterField | kChildAligns), 0u) << it.Name();
}

TEST(GUIStyleTransfer, FilledStyleRoundTripsThroughEveryReader)
{
    const GUIStyle source = FilledStyle();
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "swapped" : "native");
        GUIStyle written = source;
        SerializeByteArray bytes;
        WriteToBytes(written, bytes, swap);
        GUIStyle streamed;
        ReadFromBytes(streamed, bytes, swap);
        ExpectSameStyle(streamed, source);

        SerializedFixture fixture;
        MakeFixture(written, fixture, swap);
        // A fresh style for the second reader, so values left by the first cannot hide a field it
        // fails to set.
        GUIStyle safe;
        SafeReadFixture(safe, fixture);
        ExpectSameStyle(safe, source);
    }
}

TEST(GUIStyleTransfer, OlderStoredLayoutKeepsWhatItLacksAndConvertsOtherNumberTypes)
{
    // Comes before the safe read, which has to turn a stored UInt16 into an int and a double into
    // a float.
    RegisterBuiltinConverters();
    OlderStyle older;
    older.style = FilledStyle();
    SerializedFixture fixture;
    MakeFixture(older, fixture);

    GUIStyle target;
    // Rich text defaults to true, so false tells a kept value from one reset to its default.
    target.richText = false;
    SafeReadFixture(target, fixture);
    EXPECT_FALSE(target.richText) << "a child the data lacks keeps its value";
    GUIStyle expected = FilledStyle();
    expected.richText = false;
    expected.fontSize = 21;
    expected.fixedWidth = 48.0f;
    ExpectSameStyle(target, expected);

    RenamedTypes renamed;
    renamed.state.background.instanceID = 7;
    renamed.state.textColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.0f);
    renamed.offset = {4, 3, 2, 1};
    SerializedFixture other;
    MakeFixture(renamed, other);
    GUIStyle byChildren;
    SafeReadFixture(byChildren, other);
    EXPECT_EQ(byChildren.states[1].background.instanceID, 7);
    EXPECT_TRUE(byChildren.states[1].textColor == renamed.state.textColor);
    EXPECT_EQ(byChildren.padding.left, 4);
    EXPECT_EQ(byChildren.padding.bottom, 1);
    // The data has no m_Normal, so that state keeps its default opaque black.
    EXPECT_TRUE(byChildren.states[0].textColor == ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST(GUIStyleTransfer, RemappingVisitsNineReferencesFontLastAndReplacesOnlyWhenReading)
{
    for (bool reading : {false, true})
    {
        GUIStyle style = FilledStyle();
        RecordingFunctor functor;
        RemapPPtrTransfer remap(0, reading);
        remap.SetGenerateIDFunctor(&functor);
        remap.Transfer(style, "Base");
        // The order is that of the style's fields and is the same in both modes; the mode only
        // decides whether the functor's answer is stored.
        EXPECT_EQ(functor.seen, (std::vector<int>{100, 101, 102, 103, 104, 105, 106, 107, 200}));
        EXPECT_EQ(style.font.instanceID, reading ? 1200 : 200);
        EXPECT_EQ(style.states[7].background.instanceID, reading ? 1107 : 107);
        EXPECT_EQ(style.name, "label");
    }
}

TEST(RectOffsetTransfer, FourIntegersInBothByteOrders)
{
    // The negative value checks the sign, and the last one has four different bytes, so any mix-up
    // of byte order changes it.
    RectOffset offset{1, -2, 3, 0x01020304};
    for (bool swap : {false, true})
    {
        Bytes expected{swap, {}};
        for (SInt32 v : {1, -2, 3, 0x01020304})
            expected.Int(v);
        SerializeByteArray bytes;
        WriteToBytes(offset, bytes, swap);
        EXPECT_EQ(std::vector<UInt8>(bytes.begin(), bytes.end()), expected.data);
        RectOffset back;
        ReadFromBytes(back, bytes, swap);
        EXPECT_EQ(back.left, 1);
        EXPECT_EQ(back.right, -2);
        EXPECT_EQ(back.bottom, 0x01020304);
    }
}

namespace
{
// A stored curve without m_PreInfinity.
struct CurveWithoutPreInfinity
{
    // The test fills these with its own keys; a reader must replace the target's keys with them,
    // not add to them.
    std::vector<KeyframeTpl<float>> keys;
    SInt32 post = kCurveClamp;
    static const char* GetTypeString() { return "AnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(keys, "m_Curve");
        transfer.Transfer(post, "m_PostInfinity");
    }
};
} // namespace

TEST(CurveTransfer, StoredFormFlagsAndAToleratedMissingWrapMode)
{
    AnimationCurve curve;
    curve.AddKey(KeyframeTpl<float>(0.0f, 1.0f));
    curve.AddKey(KeyframeTpl<float>(1.0f, 3.0f));
    SerializeByteArray bytes;
    WriteToBytes(curve, bytes);
    // A 4-byte key count, two keys of 16 bytes and two 4-byte wrap modes: 4 + 32 + 8 = 44.
    EXPECT_EQ(bytes.size(), 44u);
    TypeTree tree;
    GenerateTypeTree(curve, tree);
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        EXPECT_EQ(it.GetNode().m_MetaFlag & 1u, 1u) << it.Name();

    CurveWithoutPreInfinity stored;
    stored.keys = {KeyframeTpl<float>(0.0f, 5.0f), KeyframeTpl<float>(2.0f, 5.0f)};
    stored.post = kCurvePingPong;
    SerializedFixture fixture;
    MakeFixture(stored, fixture);
    AnimationCurve target;
    // The setter takes a wrap mode and the getter answers with the internal one, so the loop set
    // here is expected back as kCurveRepeat.
    target.SetPreInfinity(kCurveWrapLoop);
    target.AddKey(KeyframeTpl<float>(0.0f, 1.0f));
    target.AddKey(KeyframeTpl<float>(1.0f, 1.0f));
    // Evaluating before the read gives the curve a chance to cache the segment around 0.5. If
    // reading left that cache in place, the last check would still see 1 instead of 5.
    EXPECT_EQ(target.Evaluate(0.5f), 1.0f);
    SafeReadFixture(target, fixture);
    EXPECT_EQ(target.GetPreInfinityMode(), kCurveRepeat) << "the missing wrap mode keeps the curve's";
    EXPECT_EQ(target.GetPostInfinityMode(), kCurvePingPong);
    EXPECT_EQ(target.Evaluate(0.5f), 5.0f) << "no stale cached segment";
}
