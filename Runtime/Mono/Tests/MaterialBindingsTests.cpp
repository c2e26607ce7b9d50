// VelkaEngine.Material.SetPass on the real runtime: the pass a script sets
// reaches the device, the answer tells whether there is something to draw,
// and the shader keeps the channels for the immediate draws that follow
// until the shader goes. The test runs in a process of its own, where
// Shader and Material are the object model's real classes.
#include <gtest/gtest.h>

#include <sstream>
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
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"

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

std::vector<std::string> MaterialRows(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, '|');)
        parts.push_back(part);
    return parts;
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
        const char* error;
    };
    // Each pass without channels follows one with them, so forgetting shows;
    // a pass past the count is refused before anything changes.
    const Case cases[] = {
        {0, "True", true, 1, 1, nullptr},
        {1, "False", false, 1, 0, nullptr},
        {0, "True", true, 1, 1, nullptr},
        {2, "False", true, 0, 0, "Trying to access pass 2, but material 'Lit' subshader (0) has only 2 valid passes."},
        {0, "True", true, 1, 1, nullptr},
        {-1, "False", true, 0, 0, "Trying to access pass -1, but material 'Lit' subshader (0) has only 2 valid passes."},
    };
    material->SetName("Lit");
    for (const Case& c : cases)
    {
        LogCapture log;
        const int calls = device.GetFrameStats().GetSetPassCalls();
        const size_t binds = CountLines(device, "SetShadersThreadable");
        EXPECT_EQ(SetPassFromScript(*material, c.pass), c.answer) << c.pass;
        EXPECT_EQ(Shader::GetSetPassChannels(), c.keepsChannels ? vertexChannels : nullptr) << c.pass;
        EXPECT_EQ(device.GetFrameStats().GetSetPassCalls() - calls, c.setPassCalls) << c.pass;
        EXPECT_EQ(CountLines(device, "SetShadersThreadable") - binds, c.programBinds) << c.pass;
        EXPECT_EQ(log.Messages(LogType_Error), c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{})
            << c.pass;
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

TEST(MaterialBindings, ScriptsSetEveryKindOfPropertyAndTheGlobalOnes)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("MaterialBindings.ScriptsSetEveryKindOfPropertyAndTheGlobalOnes");
    gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
    gGraphicsCaps.gl.shaderRendererNameCount = 1;
    PassRecordingDevice device;
    SetGfxDevice(&device);
    Corvex::InitializePropertyNames();
    Corvex::InitShaderTagMap();
    StartObjectModel({&RegisterClass_Shader, &RegisterClass_CGProgram, &Velka::RegisterClass_Material, &RegisterClass_Texture,
                      &RegisterClass_Texture2D});
    Object::CallInitializeClass();
    InitializeShaderGlobals();
    ASSERT_TRUE(MonoTestRuntime::Start());
    auto* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
    MonoClass* textureClass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "Texture2D");
    ASSERT_NE(textureClass, nullptr);
    void* arguments[] = {Scripting::ConnectScriptingWrapperToObject(scripting_object_new(textureClass), texture)};
    // Made up front: without the built-in resources its fallback is logged once.
    Shader::GetErrorShader();
    {
        LogCapture log;
        // Rows: the pass count and properties of the shader made from text; a colour, a float (read as an int
        // too), a texture with its offset and scale, null clearing it, a
        // matrix, queue and GI flags, keywords, tags with their default and
        // override.
        EXPECT_EQ(MaterialRows(MonoTestRuntime::CallStaticString("MaterialPropertyProbe", "Properties", arguments)),
                  (std::vector<std::string>{"1,True,False", "0.25,0.5,0.75", "2,2", "True", "0.5,0.25,2,3", "True", "4", "3100,2",
                                            "True,False,A_ON", "X_ON Y_ON", "Opaque,fallback", "Transparent"}));
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
        MonoObject* made = MonoTestRuntime::CallStatic("MaterialPropertyProbe", "Made", nullptr);
        ASSERT_NE(made, nullptr);
        auto* material = static_cast<Velka::Material*>(Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(made)));
        ASSERT_NE(material, nullptr);
        const Corvex::PropertySheet* sheet = material->GetProperties();
        ASSERT_NE(sheet, nullptr);
        const int glow = sheet->FindFloatOffset(Corvex::FastPropertyName("_Glow"));
        ASSERT_GE(glow, 0);
        EXPECT_EQ(*sheet->GetValueAt<float>(glow), 2.0f);
        EXPECT_EQ(material->GetCustomRenderQueue(), 3100);
        ASSERT_NE(material->GetShader(), nullptr);
        EXPECT_STREQ(material->GetShader()->GetName(), "Test/Props");
        EXPECT_EQ(material->GetShaderKeywords(), "X_ON Y_ON");
    }
    {
        LogCapture log;
        // Lerp with t 0.5, 2, -1 and 0.25; a missing end raises; copying;
        // copying from no material logs even on a destroyed one.
        EXPECT_EQ(
            MaterialRows(MonoTestRuntime::CallStaticString("MaterialPropertyProbe", "Lerps", nullptr)),
            (std::vector<std::string>{"2", "3", "1", "1.5", "NullReferenceException,NullReferenceException", "9",
                                      "NullReferenceException,NullReferenceException,NullReferenceException,NullReferenceException"}));
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Trying to copy properties from null material."});
    }
    {
        LogCapture log;
        // Testing a keyword never seen makes it, and enabling uses that bit.
        EXPECT_EQ(MonoTestRuntime::CallStaticString("MaterialPropertyProbe", "Globals", arguments), "False,True|300|True");
        const Corvex::PropertySheet& global = GetDefaultPassContext().properties;
        const int glow = global.FindFloatOffset(Corvex::FastPropertyName("_GlobalGlow"));
        ASSERT_GE(glow, 0);
        EXPECT_EQ(*global.GetValueAt<float>(glow), 7.0f);
        const int tint = global.FindVectorOffset(Corvex::FastPropertyName("_GlobalTint"));
        ASSERT_GE(tint, 0);
        EXPECT_EQ(*global.GetValueAt<Vector4f>(tint), Vector4f(1, 0.5f, 0, 1));
        const int pose = global.FindMatrixOffset(Corvex::FastPropertyName("_GlobalPose"));
        ASSERT_GE(pose, 0);
        EXPECT_EQ(global.GetValueAt<Matrix4x4f>(pose)->Get(1, 1), 2.0f);
        EXPECT_NE(global.FindTextureEntry(Corvex::FastPropertyName("_GlobalTex")), nullptr);
        EXPECT_TRUE(GetDefaultPassContext().keywords.IsEnabled(ShaderKeywordMap::GetOrCreateIndex("NEVER_SEEN")));
        EXPECT_EQ(Shader::GetGlobalMaximumLOD(), 300);
    }
    FinishNewTestProcess();
}
