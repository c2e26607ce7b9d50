/*
 * Checks what WriteValues packs for a parameter record and what it reports to a patch recorder.
 * Values come from the property sheet, the pass context's global properties or a default, and go
 * into one byte buffer in a fixed order: plain values, constant buffer values, textures, buffers.
 * The recorder gets an entry for each with its byte offset, which the test compares with offsets
 * worked out from that order. The shader library's hooks have to be installed while the values are
 * resolved.
 */
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShadersHooks.h"

namespace
{
// The shader library's resolution behind the device's hooks, as the player
// wires it.
struct ShaderResolutionInstalled
{
    // Tied to a scope, so the rows are removed even when a failed ASSERT leaves the test early.
    ShaderResolutionInstalled() { InstallHookRows(ShadersHookRows()); }
    ~ShaderResolutionInstalled() { UninstallHookRows(ShadersHookRows()); }
};

struct Patch
{
    char kind;
    int source;
    uint32_t offset;
    // Left out of the comparison, and -1 for textures, whose entry carries a unit instead.
    int32_t name = -1;
    bool operator==(const Patch& o) const { return kind == o.kind && source == o.source && offset == o.offset; }
};

class ListRecorder : public GpuProgramPatchRecorder
{
public:
    void AddFloatPatch(int source, int32_t name, uint32_t offset) override { patches.push_back({'f', source, offset, name}); }
    void AddVectorPatch(int source, int32_t name, uint32_t offset) override { patches.push_back({'v', source, offset, name}); }
    void AddMatrixPatch(int source, int32_t name, uint32_t offset) override { patches.push_back({'m', source, offset, name}); }
    bool AddTexture(const TextureParameter& texture, uint32_t offset) override
    {
        // The unit takes the place of the source, and the entry is stored even when the texture is
        // refused.
        patches.push_back({'t', texture.unit, offset});
        return acceptTextures;
    }
    void AddBufferPatch(int source, int32_t name, uint32_t offset) override { patches.push_back({'b', source, offset, name}); }

    std::vector<Patch> patches;
    bool acceptTextures = true;
};

std::vector<float> FloatsAt(const uint8_t* p, int count)
{
    // Copied byte by byte, because a position in a byte buffer need not be aligned for floats.
    std::vector<float> out(static_cast<size_t>(count));
    std::memcpy(out.data(), p, size_t(count) * 4);
    return out;
}
} // namespace

TEST(GpuProgramWriteValues, PacksSheetGlobalAndDefaultValuesWithTheirPatchEntries)
{
    Corvex::InitializePropertyNames();
    ShaderResolutionInstalled resolution;
    const Corvex::FastPropertyName a("_WVFloat"), b("_WVVector"), m("_WVMatrix"), g("_WVGlobal"), missing("_WVMissing"), buf("_WVBuffer");
    Corvex::PropertySheet sheet;
    sheet.SetFloat(a, 2.5f);
    sheet.SetVector(b, Vector4f(1, 2, 3, 4));
    // Sixteen different numbers, so a transposed or shifted matrix would not compare equal.
    Matrix4x4f numbered;
    for (int i = 0; i < 16; ++i)
        numbered.m_Data[i] = float(i + 1);
    sheet.SetMatrix(m, numbered);
    sheet.SetBuffer(buf, 77);
    Corvex::ShaderPassContext context;
    context.properties.SetVector(g, Vector4f(9, 8, 7, 6));

    GpuProgramParameters p;
    p.AddVectorParam(a.index, 0, 0, 1, -1, nullptr);
    p.AddVectorParam(b.index, 0, 1, 4, -1, nullptr);
    p.AddMatrixParam("_WVMatrix", m.index, 0, 2, 4, 4, -1, nullptr);
    const int cb = p.AddConstantBuffer(5, 0, 32);
    p.AddVectorParam(g.index, 0, 0, 4, cb, nullptr);
    p.AddVectorParam(missing.index, 0, 16, 4, cb, nullptr);
    p.AddTextureParam(missing.index, 3, -1, TextureDimension(2), nullptr);
    p.AddBufferParam(2, 0, buf.index, 0, 0, nullptr);
    // The single float takes a full vector's 16 bytes, and the constant buffer counts by its two
    // vectors: 64 + 68 + 12 + 4 = 148.
    ASSERT_EQ(p.GetValuesSize(), 16 * 4 + 68 + 12 + 4);

    std::vector<uint8_t> packed(size_t(p.GetValuesSize()) + 8, 0xCD);
    uint8_t* start = packed.data() + 8; // patch offsets count from the buffer's start
    ListRecorder recorder;
    bool missingValue = false;
    uint8_t* end = p.WriteValues(&sheet, context, start, packed.data(), &recorder, &missingValue);
    ASSERT_EQ(end - start, p.GetValuesSize());
    // Two parameters use _WVMissing, yet a value or texture that falls back to its default does
    // not count as missing.
    EXPECT_FALSE(missingValue);

    // The value list is sorted by name at preparation; find where each landed.
    std::vector<int32_t> order;
    for (const ValueParameter& v : p.GetValues())
        order.push_back(v.name);
    // Walks the bytes by what each name should occupy, since the test does not fix the name
    // numbers and so cannot know the sorted order.
    const uint8_t* at = start;
    for (int32_t name : order)
    {
        if (name == a.index)
        {
            EXPECT_EQ(FloatsAt(at, 4), (std::vector<float>{2.5f, 0, 0, 0}));
            at += 16;
        }
        else if (name == b.index)
        {
            EXPECT_EQ(FloatsAt(at, 4), (std::vector<float>{1, 2, 3, 4}));
            at += 16;
        }
        else
        {
            // A matrix is preceded by its float count, which is why it takes 4 + 64 = 68 bytes.
            int32_t count;
            std::memcpy(&count, at, 4);
            EXPECT_EQ(count, 16);
            EXPECT_EQ(FloatsAt(at + 4, 16), FloatsAt(reinterpret_cast<const uint8_t*>(numbered.m_Data), 16));
            at += 68;
        }
    }
    // The constant buffer: the global sheet's vector, then the default zero vector.
    std::vector<float> cbValues = FloatsAt(at, 8);
    // The constant buffer's values may come in either order, so the position of the global one is
    // looked up.
    const bool globalFirst = p.GetConstantBuffers()[0].values[0].name == g.index;
    EXPECT_EQ(std::vector<float>(cbValues.begin() + (globalFirst ? 0 : 4), cbValues.begin() + (globalFirst ? 4 : 8)),
              (std::vector<float>{9, 8, 7, 6}));
    at += 32;
    uint32_t bufferId;
    // The 12 bytes skipped here are the texture record.
    std::memcpy(&bufferId, at + 12, 4);
    EXPECT_EQ(bufferId, 77u);

    // Sources: the sheet's property index for sheet values, -1 for the others.
    ASSERT_EQ(recorder.patches.size(), 7u);
    int fromSheet = 0;
    for (const Patch& patch : recorder.patches)
    {
        if (patch.kind == 't')
        {
            EXPECT_EQ(patch.source, 3);
            // The 8 bytes before start are included: 8 + 64 + 68 = 140.
            EXPECT_EQ(patch.offset, uint32_t(8 + 16 * 4 + 68));
            continue;
        }
        if (patch.source >= 0)
            ++fromSheet;
    }
    EXPECT_EQ(fromSheet, 4) << "float, vector, matrix and buffer come from the sheet";
    // A default value keeps its name, by which a replay finds it again.
    const int32_t defaultName = p.GetConstantBuffers()[0].values[globalFirst ? 1 : 0].name;
    EXPECT_EQ(std::count_if(recorder.patches.begin(), recorder.patches.end(),
                            [&](const Patch& patch) { return patch.kind == 'v' && patch.source == -1 && patch.name == defaultName; }),
              1);
    // The buffer is reported last, at 140 + 12 = 152.
    EXPECT_EQ(recorder.patches.back(), (Patch{'b', sheet.FindPropertyIndex(buf), uint32_t(8 + 16 * 4 + 68 + 12)}));

    // A refused texture binding marks the pass as missing a value.
    recorder.acceptTextures = false;
    p.WriteValues(&sheet, context, start, packed.data(), &recorder, &missingValue);
    EXPECT_TRUE(missingValue);
}

// With nothing to resolve, a null sheet, recorder and output flag are accepted, and the pointer
// comes back unmoved.
TEST(GpuProgramWriteValues, AnEmptyRecordWritesNothing)
{
    GpuProgramParameters p;
    uint8_t byte = 0x5A;
    Corvex::ShaderPassContext context;
    EXPECT_EQ(p.WriteValues(nullptr, context, &byte, &byte, nullptr, nullptr), &byte);
    EXPECT_EQ(byte, 0x5A);
}
