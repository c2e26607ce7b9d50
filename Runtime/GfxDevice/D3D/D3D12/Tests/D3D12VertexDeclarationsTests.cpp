// Vertex declarations of the Direct3D 12 device: channel templates and
// format translation, the skinning inputs by bone count, and the cache the
// device keeps them in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3D12/D3D12SkinShaders.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12VertexDeclarations.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12DeviceOnLavapipe.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Checks how a vertex channel layout becomes Direct3D 12 input elements, first on the translation
// functions alone and at the end through a real device. MeshLayout is the layout most tests share,
// and kMeshElements is the element array it must produce, compared entry by entry through
// ExpectInputElement. A declaration holds the eight basic elements and makes a longer array for a
// bone count when GetSkinnedElements asks for it. The cache hands out declarations by layout, and
// ResolveD3D12InputLayout picks the array a pipeline gets from a declaration and a variant.
VertexChannelsLayout EmptyChannelLayout()
{
    VertexChannelsLayout layout;
    // Zeroing leaves each channel with stream, offset, format and dimension 0, which the
    // declaration treats as unused. A test then fills in only the channels it is about.
    std::memset(&layout, 0, sizeof(layout));
    return layout;
}

// The parts of an input element that differ from one element to the next. The slot class and step
// rate are left out because ExpectInputElement demands per-vertex data and step rate 0 for all of
// them.
struct ExpectedInputElement
{
    const char* semantic;
    UINT index;
    DXGI_FORMAT format;
    UINT slot;
    UINT offset;
};

void ExpectInputElement(const D3D12_INPUT_ELEMENT_DESC& actual, const ExpectedInputElement& expected, size_t position)
{
    SCOPED_TRACE(testing::Message() << "element " << position);
    // Semantic names are C strings, so they are compared by their characters and not by pointer.
    EXPECT_STREQ(actual.SemanticName, expected.semantic);
    EXPECT_EQ(actual.SemanticIndex, expected.index);
    EXPECT_EQ(actual.Format, expected.format);
    EXPECT_EQ(actual.InputSlot, expected.slot);
    EXPECT_EQ(actual.AlignedByteOffset, expected.offset);
    EXPECT_EQ(actual.InputSlotClass, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA);
    EXPECT_EQ(actual.InstanceDataStepRate, 0u);
}

// Position (3 floats), normal (3 floats), colour, a half-float texture
// coordinate in stream 1 and a tangent; texture coordinates 1-3 unused.
VertexChannelsLayout MeshLayout()
{
    VertexChannelsLayout layout = EmptyChannelLayout();
    // The values are stream, byte offset, format and dimension. Stream 0 is packed: 3 floats end
    // at 12, 3 more at 24, and the 4-byte colour at 28, where the tangent starts.
    layout.channels[0] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[1] = {0, 12, kChannelFormatFloat, 3};
    layout.channels[2] = {0, 24, kChannelFormatColor, 4};
    layout.channels[3] = {1, 0, kChannelFormatFloat16, 2};
    layout.channels[7] = {0, 28, kChannelFormatFloat, 4};
    return layout;
}

// Entry i belongs to channel i. Texture coordinates 1 to 3 show the template of an unused channel:
// an 8-bit RGBA format at slot 0, offset 0.
const ExpectedInputElement kMeshElements[8] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0}, {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12},
    {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 24},    {"TEXCOORD", 0, DXGI_FORMAT_R16G16_FLOAT, 1, 0},
    {"TEXCOORD", 1, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0},  {"TEXCOORD", 2, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0},
    {"TEXCOORD", 3, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0},  {"TANGENT", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 28},
};
} // namespace

TEST(D3D12VertexDeclarations, ChannelFormatsTranslateByCodeAndDimension)
{
    struct Case
    {
        uint8_t format;
        uint8_t dimension;
        DXGI_FORMAT expected;
    };
    // Floats translate for 1 to 4 components, half floats only for 2 or 4. Colour and byte
    // channels give their four-component format whatever the dimension says, and format codes
    // outside the four named ones give the unknown format.
    const Case cases[] = {
        {kChannelFormatFloat, 1, DXGI_FORMAT_R32_FLOAT},
        {kChannelFormatFloat, 2, DXGI_FORMAT_R32G32_FLOAT},
        {kChannelFormatFloat, 3, DXGI_FORMAT_R32G32B32_FLOAT},
        {kChannelFormatFloat, 4, DXGI_FORMAT_R32G32B32A32_FLOAT},
        {kChannelFormatFloat, 5, DXGI_FORMAT_UNKNOWN},
        {kChannelFormatFloat16, 1, DXGI_FORMAT_UNKNOWN},
        {kChannelFormatFloat16, 2, DXGI_FORMAT_R16G16_FLOAT},
        {kChannelFormatFloat16, 3, DXGI_FORMAT_UNKNOWN},
        {kChannelFormatFloat16, 4, DXGI_FORMAT_R16G16B16A16_FLOAT},
        {kChannelFormatColor, 4, DXGI_FORMAT_R8G8B8A8_UNORM},
        {kChannelFormatColor, 1, DXGI_FORMAT_R8G8B8A8_UNORM},
        {kChannelFormatByte, 4, DXGI_FORMAT_R8G8B8A8_SNORM},
        {kChannelFormatByte, 2, DXGI_FORMAT_R8G8B8A8_SNORM},
        {4, 4, DXGI_FORMAT_UNKNOWN},
        {200, 2, DXGI_FORMAT_UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetD3D12VertexChannelFormat(c.format, c.dimension), c.expected) << int(c.format) << "/" << int(c.dimension);
}

TEST(D3D12VertexDeclarations, EachChannelTakesItsStreamOffsetAndFormatAndUnusedOnesKeepTheTemplate)
{
    LogCapture log;
    VertexDeclarationD3D12* declaration = CreateVertexDeclarationD3D12(MeshLayout());
    // Stops the test here on a wrong count, since the loop below reads eight elements.
    ASSERT_EQ(declaration->GetElementCount(), 8u);
    for (size_t i = 0; i < 8; ++i)
        ExpectInputElement(declaration->GetElements()[i], kMeshElements[i], i);
    // Checks messages of every type, so an unused channel must be left alone without even a
    // warning.
    EXPECT_TRUE(log.Messages().empty());
    VELKA_DELETE(declaration, kMemGfxDevice);
}

TEST(D3D12VertexDeclarations, UntranslatableChannelsLogAnErrorEachAndTakeTheUnknownFormat)
{
    struct Case
    {
        const char* name;
        ChannelInfo channel;
    };
    const Case cases[] = {
        {"half float with 3 components", {0, 8, kChannelFormatFloat16, 3}},
        {"half float with 1 component", {0, 8, kChannelFormatFloat16, 1}},
        {"a format code above 3", {0, 8, 4, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Channel 0 is valid and must still translate beside the bad one. The remaining channels
        // are unused and must add no error, so exactly one message is expected.
        VertexChannelsLayout layout = EmptyChannelLayout();
        layout.channels[0] = {0, 0, kChannelFormatFloat, 2};
        layout.channels[1] = c.channel;
        // The capture has to exist before the declaration is built, as the error is logged while
        // the channels are translated.
        LogCapture log;
        VertexDeclarationD3D12 declaration(layout);
        EXPECT_EQ(declaration.GetElements()[0].Format, DXGI_FORMAT_R32G32_FLOAT);
        EXPECT_EQ(declaration.GetElements()[1].Format, DXGI_FORMAT_UNKNOWN);
        // Only the format is lost: the offset of 8 is still taken from the channel.
        EXPECT_EQ(declaration.GetElements()[1].AlignedByteOffset, 8u);
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"d3d12: no matching vertex declaration type!"});
    }
}

TEST(D3D12VertexDeclarations, SkinnedElementsAppendTheBoneInputsOfFourTwoAndOneBonesOnceEach)
{
    struct Case
    {
        int bones;
        std::vector<ExpectedInputElement> skin;
    };
    // The indices follow the weights in stream 1: 4 float weights take 16 bytes and 2 take 8, so
    // the indices start there. One bone needs no weight, only an index. Counts of 3 and 0 add
    // nothing and give the eight basic elements.
    const Case cases[] = {
        {4, {{"BLENDWEIGHT", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0}, {"BLENDINDICES", 0, DXGI_FORMAT_R32G32B32A32_SINT, 1, 16}}},
        {2, {{"BLENDWEIGHT", 0, DXGI_FORMAT_R32G32_FLOAT, 1, 0}, {"BLENDINDICES", 0, DXGI_FORMAT_R32G32_SINT, 1, 8}}},
        {1, {{"BONEINDEX", 0, DXGI_FORMAT_R32_SINT, 1, 0}}},
        {3, {}},
        {0, {}},
    };
    // All cases share this declaration, so the number of skinned arrays grows by one per case and
    // ends at 5.
    VertexDeclarationD3D12 declaration(MeshLayout());
    size_t made = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bones << " bones");
        const D3D12_INPUT_ELEMENT_DESC* elements = nullptr;
        uint32_t count = 0;
        declaration.GetSkinnedElements(c.bones, elements, count);
        ASSERT_NE(elements, nullptr);
        ASSERT_EQ(count, 8u + c.skin.size());
        EXPECT_NE(elements, declaration.GetElements()) << "a copy of its own";
        for (size_t i = 0; i < 8; ++i)
            ExpectInputElement(elements[i], kMeshElements[i], i);
        for (size_t i = 0; i < c.skin.size(); ++i)
            ExpectInputElement(elements[8 + i], c.skin[i], 8 + i);
        // Bone counts without skin inputs get an array too, so the count rises for 3 and 0 bones
        // as well.
        EXPECT_EQ(declaration.GetSkinnedArrayCount(), ++made);

        const D3D12_INPUT_ELEMENT_DESC* again = nullptr;
        uint32_t againCount = 0;
        declaration.GetSkinnedElements(c.bones, again, againCount);
        EXPECT_EQ(again, elements) << "made once per bone count";
        EXPECT_EQ(againCount, count);
        EXPECT_EQ(declaration.GetSkinnedArrayCount(), made);
    }
}

TEST(D3D12VertexDeclarations, TheCacheSharesOneDeclarationPerLayoutAndPipelinesResolveTheirVariant)
{
    VertexDeclarationCacheD3D12 cache;
    VertexChannelsLayout other = MeshLayout();
    // A difference in one offset, 16 in place of 12, must be enough to get another declaration.
    other.channels[1].offset = 16;
    VertexDeclaration* first = cache.GetVertexDecl(MeshLayout());
    ASSERT_NE(first, nullptr);
    // MeshLayout() builds a new object on each call, so this hit depends on the contents of the
    // layout and not on its address.
    EXPECT_EQ(cache.GetVertexDecl(MeshLayout()), first);
    VertexDeclaration* second = cache.GetVertexDecl(other);
    EXPECT_NE(second, first);
    EXPECT_EQ(cache.GetCount(), 2u);
    EXPECT_EQ(AsD3D12(second)->GetElements()[1].AlignedByteOffset, 16u);

    struct Case
    {
        const VertexDeclaration* declaration;
        int variant;
        UINT count;
    };
    // The variant is the bone count: 4 adds two elements to the eight, 1 adds one and 3 adds none.
    // Without a declaration the result is a null array and count 0, whatever the variant.
    const Case cases[] = {{first, 0, 8}, {first, 4, 10}, {first, 1, 9}, {first, 3, 8}, {nullptr, 0, 0}, {nullptr, 2, 0}};
    for (const Case& c : cases)
    {
        const D3D12_INPUT_ELEMENT_DESC* elements = nullptr;
        // Starts at a count no case expects, so the function must write it even when there is no
        // declaration.
        UINT count = 99;
        ResolveD3D12InputLayout(c.declaration, c.variant, elements, count);
        EXPECT_EQ(count, c.count) << c.variant;
        EXPECT_EQ(elements == nullptr, c.count == 0) << c.variant;
        // Variant 0 must return the declaration's own array, not the copy GetSkinnedElements would
        // make for 0 bones.
        if (c.declaration != nullptr && c.variant == 0)
        {
            EXPECT_EQ(elements, AsD3D12(first)->GetElements());
        }
    }
}

class D3D12DeviceDeclarationsTest : public D3D12DeviceOnLavapipeTest
{
};

TEST_F(D3D12DeviceDeclarationsTest, TheDeviceMakesEachLayoutsDeclarationOnceAndCarriesTheSkinTable)
{
    VertexDeclaration* first = m_Device->GetVertexDeclaration(MeshLayout());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_Device->GetVertexDeclaration(MeshLayout()), first);
    for (size_t i = 0; i < 8; ++i)
        ExpectInputElement(AsD3D12(first)->GetElements()[i], kMeshElements[i], i);
    // Built here by the table function itself, so the loop shows that the device's table holds the
    // same bytecode and stride in each entry.
    D3D12SkinShaderTable expected;
    BuildD3D12SkinShaderTable(expected);
    for (int i = 0; i < kD3D12SkinShaderCount; ++i)
    {
        EXPECT_EQ(m_Device->GetSkinShaderTable().entries[i].bytecode, expected.entries[i].bytecode) << i;
        EXPECT_EQ(m_Device->GetSkinShaderTable().entries[i].stride, expected.entries[i].stride) << i;
    }
}
