#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "TestSupport/HookOverride.h"

namespace GfxDeviceThreadedReplayTests
{
using Lines = std::vector<std::string>;

std::string ValueLine(int32_t name, const float* v, int count)
{
    std::string line = "value " + std::to_string(name);
    char b[32];
    for (int i = 0; i < count; ++i)
        line += (std::snprintf(b, sizeof(b), " %g", double(v[i])), b);
    return line;
}

std::string VectorLine(int32_t name, float x, float y = 0.0f, float z = 0.0f, float w = 0.0f)
{
    const float v[4] = {x, y, z, w};
    return ValueLine(name, v, 4);
}

// The packed values a pass hands the device, read back per parameter; the
// textures go through SetTextures as a device applies them.
class ReplayDevice : public RecordingGfxDevice
{
public:
    void SetShadersThreadable(GpuProgram* const[kShaderTypeCount], const GpuProgramParameters* const params[kShaderTypeCount],
                              const uint8_t* const buffers[kShaderTypeCount]) override
    {
        for (int s = 0; s < kShaderTypeCount; ++s)
            if (params[s] != nullptr && buffers[s] != nullptr)
                LogStage(static_cast<ShaderType>(s), *params[s], buffers[s]);
    }

private:
    void LogStage(ShaderType stage, const GpuProgramParameters& params, const uint8_t* at)
    {
        for (const ValueParameter& p : params.GetValues())
        {
            const bool matrix = p.isMatrix || p.arraySize > 1;
            const int count = matrix ? 16 : 4;
            float v[16];
            std::memcpy(v, at + (matrix ? 4 : 0), size_t(count) * 4);
            at += matrix ? GpuProgramParameters::kMatrixBytes : GpuProgramParameters::kVectorBytes;
            Log(ValueLine(p.name, v, count));
        }
        at = params.ApplyTextures(at, *this, stage);
        for (const BufferParameter& b : params.GetBuffers())
        {
            ComputeBufferID id;
            std::memcpy(&id, at, sizeof(id));
            at += sizeof(id);
            Logf("buffer %d %u", b.name, unsigned(id));
        }
    }
};

GfxDevice* MakeReplayDevice(int renderer, bool)
{
    auto* device = VELKA_NEW(ReplayDevice, kMemGfxDevice)();
    device->SetRenderer(static_cast<GfxDeviceRenderer>(renderer));
    return device;
}

// A sub-program here is its GPU program and parameter record.
struct ReplaySubProgram
{
    GpuProgram* program;
    GpuProgramParameters* params;
};
bool BindReplaySubProgram(Corvex::SubProgram* sub, GpuProgram** program, GpuProgramParameters** params)
{
    const auto* test = reinterpret_cast<const ReplaySubProgram*>(sub);
    *program = test->program;
    *params = test->params;
    return true;
}

// A client over a ReplayDevice as the current device (whose built-in block
// the sheets' look-ups read), with the shader library's hooks.
class ReplayFixture
{
public:
    explicit ReplayFixture(bool threaded)
    {
        InstallHookRows(ShadersHookRows());
        m_Hooks.Edit([](GfxDeviceHooks& h) { h.subProgramBinding = &BindReplaySubProgram; });
        SetRealGfxDeviceMakerForTests(&MakeReplayDevice);
        m_Client = static_cast<GfxDeviceClient*>(CreateClientGfxDevice(kGfxRendererD3D11, threaded ? uint32_t(kGfxCreateThreaded) : 0u));
        SetRealGfxDeviceMakerForTests(nullptr);
        m_SavedDevice = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(m_Client);
        m_Program.program = reinterpret_cast<GpuProgram*>(&m_GpuProgram);
        m_Program.params = &params;
        m_Programs[kShaderVertex] = reinterpret_cast<Corvex::SubProgram*>(&m_Program);
    }
    ~ReplayFixture()
    {
        SetGfxDevice(m_SavedDevice);
        VELKA_DELETE(m_Client, kMemGfxDevice);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    GfxDeviceClient& Client() { return *m_Client; }
    RecordingGfxDevice& Real() { return *static_cast<RecordingGfxDevice*>(m_Client->GetWorker().GetRealDevice()); }
    // What the device was given since the last call.
    Lines Take()
    {
        m_Client->FinishRendering();
        Lines lines;
        for (const std::string& line : Real().Lines())
            if (line.rfind("value", 0) == 0 || line.rfind("SetTextures", 0) == 0 || line.rfind("buffer", 0) == 0)
                lines.push_back(line);
        Real().ClearLog();
        return lines;
    }
    // The pass: the vertex program bound with the material and context.
    void Bind(const Corvex::PropertySheet* material) { m_Client->SetShadersMainThread(m_Programs, material, context); }
    // The pass recorded as the material's setup records it; null when refused.
    GfxDisplayList* Record(const Corvex::PropertySheet* material)
    {
        EXPECT_TRUE(m_Client->BeginRecording());
        Bind(material);
        GfxDisplayList* list = nullptr;
        m_Client->EndRecording(&list, &context.properties);
        return list;
    }

    GpuProgramParameters params;
    Corvex::ShaderPassContext context;

private:
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> m_Hooks;
    GfxDeviceClient* m_Client = nullptr;
    GfxDevice* m_SavedDevice = nullptr;
    int m_GpuProgram = 0;
    ReplaySubProgram m_Program{};
    Corvex::SubProgram* m_Programs[kShaderTypeCount] = {};
};

// Names by number: the sheets only compare them.
Corvex::FastPropertyName Name(int32_t index)
{
    Corvex::FastPropertyName name;
    name.index = index;
    return name;
}

Matrix4x4f Scaled(float s)
{
    Matrix4x4f m;
    m.SetIdentity();
    m[0] = s;
    m[5] = s * 2.0f;
    m[14] = -s;
    return m;
}

TEST(GfxDeviceThreadedDisplayListsReplay, EachPlayReadsTheValuesThatAreNotTheMaterialsFromItsSheet)
{
    const Corvex::FastPropertyName globalFloat = Name(101), globalVector = Name(102), globalMatrix = Name(103), materialVector = Name(104),
                                   lateVector = Name(105), missingMatrix = Name(106), globalTexture = Name(107),
                                   materialTexture = Name(108), globalBuffer = Name(109);
    const int32_t lodFade = int32_t(kBuiltinParamVectorBits | kShaderVecLODFade);
    Matrix4x4f identity;
    identity.SetIdentity();
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "not threaded");
        ReplayFixture f(threaded);
        GpuProgramParameters& p = f.params;
        p.AddVectorParam(globalFloat.index, 0, 0, 1, -1, nullptr);
        p.AddVectorParam(globalVector.index, 0, 1, 4, -1, nullptr);
        p.AddMatrixParam("replayMatrix", globalMatrix.index, 0, 2, 4, 4, -1, nullptr);
        p.AddVectorParam(materialVector.index, 0, 6, 4, -1, nullptr);
        p.AddVectorParam(lateVector.index, 0, 7, 4, -1, nullptr);
        p.AddMatrixParam("replayMissing", missingMatrix.index, 0, 8, 4, 4, -1, nullptr);
        p.AddVectorParam(lodFade, 0, 12, 1, -1, nullptr);
        p.AddTextureParam(globalTexture.index, 3, 1, kTexDim2D, nullptr);
        p.AddTextureParam(materialTexture.index, 4, -1, kTexDim2D, nullptr);
        p.AddBufferParam(kGfxRendererD3D11, 0, globalBuffer.index, 0, 0, nullptr);

        Corvex::PropertySheet material;
        material.SetVector(materialVector, Vector4f(1, 2, 3, 4));
        material.SetTextureWithTexelSize(materialTexture, 31, 4, 4, 0.25f, 0.25f, 1, 1);
        Corvex::PropertySheet& global = f.context.properties;
        global.SetFloat(globalFloat, 0.5f);
        global.SetVector(globalVector, Vector4f(5, 6, 7, 8));
        global.SetMatrix(globalMatrix, Scaled(3));
        global.SetVector(materialVector, Vector4f(-1, -1, -1, -1)); // the material's wins
        global.SetTextureWithTexelSize(globalTexture, 21, 4, 4, 0.25f, 0.25f, 1, 1);
        global.SetTextureWithTexelSize(materialTexture, 41, 4, 4, 0.25f, 0.25f, 1, 1);
        global.SetBuffer(globalBuffer, 51);
        f.Client().SetLODFade(0.25f);

        // Each play's line per parameter, in the packed order (by name).
        auto expected = [&](float fl, Vector4f vec, const Matrix4x4f& mat, Vector4f late, float fade, TextureID texture,
                            ComputeBufferID buffer) {
            Lines lines;
            for (const ValueParameter& v : p.GetValues())
            {
                if (v.name == globalFloat.index)
                    lines.push_back(VectorLine(v.name, fl));
                else if (v.name == globalVector.index)
                    lines.push_back(VectorLine(v.name, vec.x, vec.y, vec.z, vec.w));
                else if (v.name == globalMatrix.index)
                    lines.push_back(ValueLine(v.name, mat.m_Data, 16));
                else if (v.name == materialVector.index)
                    lines.push_back(VectorLine(v.name, 1, 2, 3, 4));
                else if (v.name == lateVector.index)
                    lines.push_back(VectorLine(v.name, late.x, late.y, late.z, late.w));
                else if (v.name == missingMatrix.index)
                    lines.push_back(ValueLine(v.name, identity.m_Data, 16));
                else
                    lines.push_back(VectorLine(v.name, fade));
            }
            lines.push_back("SetTextures stage=1 3:1:" + std::to_string(texture) + " 4:-1:31");
            lines.push_back("buffer " + std::to_string(globalBuffer.index) + " " + std::to_string(buffer));
            return lines;
        };
        f.Take();
        GfxDisplayList* list = f.Record(&material);
        ASSERT_NE(list, nullptr);
        const Lines recorded = expected(0.5f, Vector4f(5, 6, 7, 8), Scaled(3), Vector4f(0, 0, 0, 0), 0.25f, 21, 51);
        EXPECT_EQ(f.Take(), recorded) << "the recording's own first play";

        // Globals changed in place, a texture rebound, a global added; the
        // material's values change too, which its dropped lists would show.
        global.SetFloat(globalFloat, 0.75f);
        global.SetVector(globalVector, Vector4f(9, 10, 11, 12));
        global.SetMatrix(globalMatrix, Scaled(5));
        global.SetVector(lateVector, Vector4f(13, 14, 15, 16));
        global.SetTextureWithTexelSize(globalTexture, 22, 4, 4, 0.25f, 0.25f, 1, 1);
        global.SetBuffer(globalBuffer, 52);
        material.SetVector(materialVector, Vector4f(-2, -2, -2, -2));
        material.SetTextureWithTexelSize(materialTexture, 32, 4, 4, 0.25f, 0.25f, 1, 1);
        f.Client().SetLODFade(0.5f);
        list->Play(&global);
        EXPECT_EQ(f.Take(), expected(0.75f, Vector4f(9, 10, 11, 12), Scaled(5), Vector4f(13, 14, 15, 16), 0.5f, 22, 52));

        // A sheet without any of them: what a draw would read from it, the
        // defaults; built-ins still the client's.
        Corvex::PropertySheet empty;
        const TextureID defaultTexture = gDefaultTexEnvs[kTexDim2D] != nullptr ? TextureID(gDefaultTexEnvs[kTexDim2D]->bindTextureID) : 0u;
        list->Play(&empty);
        EXPECT_EQ(f.Take(), expected(0, Vector4f(0, 0, 0, 0), identity, Vector4f(0, 0, 0, 0), 0.5f, defaultTexture, 0));

        // No sheet: nothing to read, the recorded values.
        f.Client().SetLODFade(0.25f);
        list->Play(nullptr);
        EXPECT_EQ(f.Take(), recorded);
        list->Release();
    }
}

TEST(GfxDeviceThreadedDisplayListsReplay, ABuiltinTextureIsRefreshedAndAMaterialsBuiltinDefaultIsRefused)
{
    const int number = 5;
    const int32_t builtinTexture = int32_t(kBuiltinParamTextureBits | uint32_t(number));
    const Corvex::FastPropertyName withDefault = Name(110);
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "not threaded");
        ReplayFixture f(threaded);
        TexEnvData& slot = f.Client().GetBuiltinParamValues().textures[number];
        slot.dimension = kTexDim2D;
        slot.textureID = 61;
        slot.bindTextureID = 61;
        f.params.AddTextureParam(builtinTexture, 2, 0, kTexDim2D, nullptr);
        GfxDisplayList* list = f.Record(nullptr);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(f.Take(), Lines{"SetTextures stage=1 2:0:61"});
        slot.textureID = 62;
        slot.bindTextureID = 62;
        list->Play(&f.context.properties);
        EXPECT_EQ(f.Take(), Lines{"SetTextures stage=1 2:0:62"});
        list->Release();

        // A material's empty slot whose default is that built-in: a play has
        // no material to find it by, so the pass is not kept, but it happens.
        f.params.AddTextureParam(withDefault.index, 3, 0, kTexDim2D, nullptr);
        Corvex::PropertySheet material;
        material.GetOrCreateTextureEntry(withDefault).texEnv->defaultName = builtinTexture;
        EXPECT_EQ(f.Record(&material), nullptr);
        EXPECT_EQ(f.Take(), Lines{"SetTextures stage=1 2:0:62 3:0:62"});
    }
}
} // namespace GfxDeviceThreadedReplayTests
