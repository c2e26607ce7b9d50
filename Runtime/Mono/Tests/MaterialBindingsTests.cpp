// VelkaEngine.Material.SetPass on the real runtime: the pass a script sets
// reaches the device, the answer tells whether there is something to draw,
// and the shader keeps the channels for the immediate draws that follow
// until the shader goes. The test runs in a process of its own, where
// Shader and Material are the object model's real classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/GrabPassHooks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
class PassProgram : public GpuProgram
{
public:
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}
};

// The recording device as OpenGL core, making a program of any text.
class PassRecordingDevice : public RecordingGfxDevice
{
public:
    PassRecordingDevice()
    {
        SetRenderer(GfxDeviceRenderer(17));
        SetOpenGLLevel(13);
    }
    GpuProgram* CreateGpuProgram(const VelkaStr&, CreateGpuProgramOutput&) override { return VELKA_NEW(PassProgram, kMemGfxDevice)(); }
};

// Pass 0 draws with a vertex program; pass 1 grabs the screen and so has nothing to draw with.
const char kShaderText[] = "Shader \"Test/ScriptPass\" { Properties { _Color (\"C\", Color) = (1, 1, 1, 1) } SubShader { "
                           "Pass { ZWrite Off Program \"vp\" { SubProgram \"glcore \" { Vector 0 [_Color] \"!!GL3x v\" } } "
                           "Program \"fp\" { SubProgram \"glcore \" { \"!!GL3x f\" } } } GrabPass { } } }";

// No scripting manager maps class IDs here, so the wrapper is bound by hand,
// as ScriptingWrapperFor binds one it makes.
MonoObject* WrapperOf(Velka::Material& material)
{
    if (MonoObject* cached = material.GetCachedScriptingObject())
        return cached;
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "Material");
    EXPECT_NE(klass, nullptr);
    return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &material) : nullptr;
}

std::string SetPassFromScript(Velka::Material& material, int pass)
{
    void* arguments[] = {WrapperOf(material), &pass};
    return MonoTestRuntime::CallStaticString("MaterialProbe", "SetPass", arguments);
}

size_t CountLines(const RecordingGfxDevice& device, const std::string& prefix)
{
    size_t count = 0;
    for (const std::string& line : device.Lines())
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}
} // namespace

TEST(MaterialBindings, SetPassReachesTheDeviceAndKeepsTheChannelsUntilTheShaderGoes)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("MaterialBindings.SetPassReachesTheDeviceAndKeepsTheChannelsUntilTheShaderGoes");
    gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
    gGraphicsCaps.gl.shaderRendererNameCount = 1;
    // Grab passes need render textures; without a camera applying one grabs nothing.
    gGraphicsCaps.npotRenderTextures = 1;
    gGraphicsCaps.hasRenderToTexture = true;
    GrabPassHooks grabHooks;
    grabHooks.renderTexturesEnabled = [] { return true; };
    SetGrabPassHooks(grabHooks);
    PassRecordingDevice device;
    SetGfxDevice(&device);
    Corvex::InitializePropertyNames();
    Corvex::InitShaderTagMap();
    StartObjectModel({&RegisterClass_Shader, &RegisterClass_CGProgram, &Velka::RegisterClass_Material});
    Object::CallInitializeClass();
    InitializeShaderGlobals();
    ASSERT_TRUE(MonoTestRuntime::Start());

    auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_TRUE(shader->SetScriptText(VelkaStr(kShaderText)));
    ASSERT_NE(shader->GetParsedShader(), nullptr);
    Corvex::Pass* drawn = shader->GetParsedShader()->GetActiveSubShader().passes[0];
    Corvex::SubProgram* programs[kShaderTypeCount] = {};
    drawn->ChooseSubPrograms(GetDefaultPassContext().keywords, shader, programs);
    ASSERT_NE(programs[kShaderVertex], nullptr);
    const ChannelAssigns* vertexChannels = &programs[kShaderVertex]->GetChannels();
    Velka::Material* material = Velka::Material::CreateMaterial(shader, 0);
    ASSERT_EQ(material->GetPassCount(), 2);
    // The material's keywords join the global ones only for the set-up.
    material->EnableKeyword("FOG_EXP2");
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    context.keywords.Enable(ShaderKeywordMap::GetOrCreateIndex("SCRIPT_GLOBAL"));
    const ShaderKeywordSet globalKeywords = context.keywords;

    struct Case
    {
        int pass;
        const char* answer;
        bool keepsChannels;
        int setPassCalls; // counted by the device
        size_t programBinds;
    };
    // Each pass without channels follows one with them, so forgetting shows.
    const Case cases[] = {
        {0, "True", true, 1, 1},   {1, "False", false, 1, 0}, {0, "True", true, 1, 1},
        {2, "False", false, 0, 0}, {0, "True", true, 1, 1},   {-1, "False", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        const int calls = device.GetFrameStats().GetSetPassCalls();
        const size_t binds = CountLines(device, "SetShadersThreadable");
        EXPECT_EQ(SetPassFromScript(*material, c.pass), c.answer) << c.pass;
        EXPECT_EQ(Shader::GetSetPassChannels(), c.keepsChannels ? vertexChannels : nullptr) << c.pass;
        EXPECT_EQ(device.GetFrameStats().GetSetPassCalls() - calls, c.setPassCalls) << c.pass;
        EXPECT_EQ(CountLines(device, "SetShadersThreadable") - binds, c.programBinds) << c.pass;
    }
    EXPECT_EQ(context.keywords, globalKeywords);
    std::string bound;
    for (const std::string& line : device.Lines())
        if (line.rfind("SetShadersThreadable", 0) == 0)
            bound = line;
    EXPECT_EQ(bound, "SetShadersThreadable - set set - - -");

    // The kept channels belong to the shader's runtime shader and go with it:
    // when the text is parsed again and when the shader is destroyed.
    ASSERT_EQ(SetPassFromScript(*material, 0), "True");
    ASSERT_NE(Shader::GetSetPassChannels(), nullptr);
    ASSERT_TRUE(shader->SetScriptText(VelkaStr(kShaderText)));
    EXPECT_EQ(Shader::GetSetPassChannels(), nullptr);
    ASSERT_EQ(SetPassFromScript(*material, 0), "True");
    ASSERT_NE(Shader::GetSetPassChannels(), nullptr);
    DestroyObjectHighLevel(shader, true);
    EXPECT_EQ(Shader::GetSetPassChannels(), nullptr);

    // A destroyed material raises for the script, which catches it.
    MonoObject* wrapper = WrapperOf(*material);
    DestroyObjectHighLevel(material, true);
    int pass = 0;
    void* arguments[] = {wrapper, &pass};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("MaterialProbe", "SetPass", arguments), "NullReferenceException");
    FinishNewTestProcess();
}
