// WriteValues keeps its texture pick between draws while no texture slot is
// written: a slot rebound in place (material, global, built-in or default,
// none of which touches a sheet's stamp) is seen by the very next draw, and
// the pick is not made again while nothing was written.
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShadersHooks.h"

namespace
{
// Zeroed in the case loop just before the two draws whose picks are measured.
int g_PickCalls = 0;
// Forwards to the real pick after counting, so a draw gives the same texture IDs as it would
// without the test hook.
void CountingPick(const ShaderTextureLookup* lookups, size_t count, uint32_t* ids)
{
    ++g_PickCalls;
    Corvex::PickProgramTextures(lookups, count, ids);
}

// Discards the patches but accepts the textures, so a draw with a recorder meets no refused
// binding.
class AcceptingRecorder : public GpuProgramPatchRecorder
{
public:
    void AddFloatPatch(int, int32_t, uint32_t) override {}
    void AddVectorPatch(int, int32_t, uint32_t) override {}
    void AddMatrixPatch(int, int32_t, uint32_t) override {}
    bool AddTexture(const TextureParameter&, uint32_t) override { return true; }
    void AddBufferPatch(int, int32_t, uint32_t) override {}
};

class GpuProgramSlotStamp : public ::testing::Test
{
protected:
    // Each value is at once the position in SetUp's name list, the texture unit and the place of
    // the record among the packed textures, so a new enumerator needs a name at the same position.
    enum Texture
    {
        kMaterial,
        kGlobal,
        kBuiltin,
        kBuiltinDefault, // an empty material slot whose default is a built-in texture
        kDefault,
        kTextureCount,
    };

    void SetUp() override
    {
        Corvex::InitializePropertyNames();
        InstallHookRows(ShadersHookRows());
        GfxDeviceHooks hooks = GetGfxDeviceHooks();
        hooks.pickShaderTextures = &CountingPick;
        SetGfxDeviceHooks(hooks);
        SetGfxDevice(&device);
        // Must be read before InitializeShaderGlobals; TearDown uses it to decide whether the
        // default slots were there before the test and have to stay.
        hadDefaults = gDefaultTexEnvs[kTexDim2D] != nullptr;
        InitializeShaderGlobals();
        // BuiltinSlot indexes an array with BuiltinIndex, which needs both names to be built-in
        // textures.
        ASSERT_TRUE(white.IsBuiltinTexture() && black.IsBuiltinTexture());

        // The order follows the enum. nowhereTex gets no entry in either sheet, which leaves it to
        // the default slot of its dimension.
        const Corvex::FastPropertyName names[kTextureCount] = {materialTex, globalTex, white, emptyTex, nowhereTex};
        for (int i = 0; i < kTextureCount; ++i)
            params.AddTextureParam(names[i].index, i, -1, TextureDimension(kTexDim2D), nullptr);
        // Something before the textures, so their part does not start the buffer.
        params.AddVectorParam(vectorName.index, 0, 0, 4, -1, nullptr);

        sheet.SetVector(vectorName, Vector4f(1, 2, 3, 4));
        sheet.SetTextureWithTexelSize(materialTex, 21, 4, 4, 0.25f, 0.25f, 1, 1);
        sheet.GetOrCreateTextureEntry(emptyTex).texEnv->defaultName = black.index;
        context.properties.SetTextureWithTexelSize(globalTex, 31, 4, 4, 0.25f, 0.25f, 1, 1);
        // Each source has its own ID, so a wrong result tells which slot it came from: 45 is
        // black, 51 the default slot.
        Bind(BuiltinSlot(white), 41);
        Bind(BuiltinSlot(black), 45);
        gDefaultTexEnvs[kTexDim2D]->bindTextureID = 51;
    }
    void TearDown() override
    {
        // The last case frees the default slots, so they may be gone here: existing ones lose the
        // test's ID, freed ones are made again in case they were there before SetUp.
        gDefaultTexEnvs[kTexDim2D] != nullptr ? void(gDefaultTexEnvs[kTexDim2D]->bindTextureID = 0) : InitializeShaderGlobals();
        if (!hadDefaults)
            CleanupShaderGlobals();
        GfxDeviceHooks hooks = GetGfxDeviceHooks();
        hooks.pickShaderTextures = &Corvex::PickProgramTextures;
        SetGfxDeviceHooks(hooks);
        UninstallHookRows(ShadersHookRows());
        SetGfxDevice(nullptr);
    }

    TexEnvData& BuiltinSlot(Corvex::FastPropertyName name) { return device.GetBuiltinParamValues().textures[name.BuiltinIndex()]; }
    // Sets the three fields that the cases below vary: a zero textureID empties a slot, a
    // dimension other than the declared one falls back to the default slot, and bindTextureID is
    // the ID that gets drawn.
    static void Bind(TexEnvData& slot, TextureID id)
    {
        slot.textureID = id;
        slot.bindTextureID = id;
        slot.dimension = kTexDim2D;
    }

    // The texture IDs of one draw, with or without a patch recorder, or
    // resolved afresh without the kept look-ups.
    enum class Path
    {
        kPlain,
        kRecorder,
        kFresh,
    };
    std::vector<uint32_t> Draw(Path path)
    {
        const GfxDeviceHooks saved = GetGfxDeviceHooks();
        if (path == Path::kFresh)
        {
            GfxDeviceHooks resolveOnly = saved;
            resolveOnly.stampShaderLookups = nullptr;
            SetGfxDeviceHooks(resolveOnly);
        }
        // The fill makes a field that WriteValues skips show up as a wrong unit or ID.
        std::vector<uint8_t> packed(size_t(params.GetValuesSize()), 0xCD);
        AcceptingRecorder recorder;
        uint8_t* end =
            params.WriteValues(&sheet, context, packed.data(), packed.data(), path == Path::kRecorder ? &recorder : nullptr, nullptr);
        SetGfxDeviceHooks(saved);
        EXPECT_EQ(end - packed.data(), params.GetValuesSize());
        std::vector<uint32_t> ids;
        for (int i = 0; i < kTextureCount; ++i)
        {
            GfxTextureParam t;
            // The single vector comes first, so texture i starts at 16 + 12 * i; the built-in one,
            // i = 2, is at byte 40.
            std::memcpy(&t, packed.data() + GpuProgramParameters::kVectorBytes + size_t(i) * GpuProgramParameters::kTextureBytes,
                        sizeof(t));
            EXPECT_EQ(t.textureUnit, i);
            ids.push_back(t.texture);
        }
        return ids;
    }

    const Corvex::FastPropertyName materialTex{"_SSMaterialTex"}, globalTex{"_SSGlobalTex"}, emptyTex{"_SSEmptyTex"},
        nowhereTex{"_SSNowhereTex"}, vectorName{"_SSVector"}, white{"white"}, black{"black"};
    RecordingGfxDevice device;
    Corvex::PropertySheet sheet;
    Corvex::ShaderPassContext context;
    GpuProgramParameters params;
    bool hadDefaults = false;
};
} // namespace

TEST_F(GpuProgramSlotStamp, ASlotRewrittenInPlaceIsSeenByTheNextDrawAfterTheKeptPick)
{
    using Ids = std::vector<uint32_t>;
    // Besides checking the starting IDs, this draw makes the pick that the first case expects to
    // find kept.
    EXPECT_EQ(Draw(Path::kPlain), (Ids{21, 31, 41, 45, 51}));

    // References into the sheets let the cases write a slot without going through a sheet's
    // setter.
    Corvex::TexEnv& materialSlot = *sheet.FindTextureEntry(materialTex)->texEnv;
    Corvex::TexEnv& globalSlot = *context.properties.FindTextureEntry(globalTex)->texEnv;
    struct Case
    {
        const char* what;
        std::function<void()> change;
        Ids expected;  // material, global, built-in, built-in default, default
        int pickCalls; // made by the next two draws together
    };
    // The cases build on each other and cannot be reordered: the material slot gives 21, then 22,
    // then 51 while its dimension is wrong, then 23, and stays at 23 to the last row.
    const Case cases[] = {
        {"nothing written", [] {}, {21, 31, 41, 45, 51}, 0},
        {"a value rewritten", [&] { sheet.SetVector(vectorName, Vector4f(5, 6, 7, 8)); }, {21, 31, 41, 45, 51}, 0},
        {"a texture's offset moved", [&] { sheet.SetTextureOffset(materialTex, 0.5f, 0.5f); }, {21, 31, 41, 45, 51}, 0},
        {"material slot rebound", [&] { materialSlot.bindTextureID = 22; }, {22, 31, 41, 45, 51}, 1},
        {"material slot holds another dimension", [&] { materialSlot.dimension = kTexDim3D; }, {51, 31, 41, 45, 51}, 1},
        {"material slot given a texture again",
         [&] {
             materialSlot.textureID = materialSlot.bindTextureID = 23;
             materialSlot.dimension = kTexDim2D;
         },
         {23, 31, 41, 45, 51},
         1},
        {"global slot rebound", [&] { globalSlot.bindTextureID = 32; }, {23, 32, 41, 45, 51}, 1},
        {"global slot emptied", [&] { globalSlot.textureID = 0; }, {23, 51, 41, 45, 51}, 1},
        {"built-in slot rebound", [&] { BuiltinSlot(white).bindTextureID = 42; }, {23, 51, 42, 45, 51}, 1},
        {"built-in slot reset whole", [&] { BuiltinSlot(white) = TexEnvData::Unassigned(); }, {23, 51, 51, 45, 51}, 1},
        {"built-in default of an empty slot rebound", [&] { BuiltinSlot(black).bindTextureID = 46; }, {23, 51, 51, 46, 51}, 1},
        {"empty slot's default taken away", [&] { sheet.FindTextureEntry(emptyTex)->texEnv->defaultName = -1; }, {23, 51, 51, 51, 51}, 1},
        {"default slot rebound", [&] { gDefaultTexEnvs[kTexDim2D]->bindTextureID = 52; }, {23, 52, 52, 52, 52}, 1},
        {"default slots freed", [] { CleanupShaderGlobals(); }, {23, 0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases)
    {
        const uint64_t sheetStamp = sheet.GetStamp(), globalStamp = context.properties.GetStamp();
        c.change();
        // The kept value and texture look-ups still hold: only the slot stamp tells.
        ASSERT_EQ(sheet.GetStamp(), sheetStamp) << c.what;
        ASSERT_EQ(context.properties.GetStamp(), globalStamp) << c.what;
        g_PickCalls = 0;
        // One pick for two draws means that the first noticed the write and the second, with a
        // recorder, reused the result.
        EXPECT_EQ(Draw(Path::kPlain), c.expected) << c.what;
        EXPECT_EQ(Draw(Path::kRecorder), c.expected) << c.what << ", with a patch recorder";
        EXPECT_EQ(g_PickCalls, c.pickCalls) << c.what;
        // Runs after the count is checked, so it does not add to it; it confirms that the expected
        // IDs do not depend on the kept look-ups.
        EXPECT_EQ(Draw(Path::kFresh), c.expected) << c.what << ", resolved afresh";
    }
}
