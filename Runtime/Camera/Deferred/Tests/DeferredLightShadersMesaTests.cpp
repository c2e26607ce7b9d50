// The built-in deferred lighting shaders on Mesa: every pass and light
// variant of "Hidden/Internal-DeferredShading" and
// "Hidden/Internal-PrePassLighting" compiles, links and sets up on the
// OpenGL core device, with no error logged.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Runs the shaders on a real OpenGL core device, with the classes a shader and its material need
// registered. The shader hooks are installed after the device starts and removed before it stops.
class MesaDeferredLightShadersTest : public MesaCameraTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartMesaCamera({&RegisterSceneClasses, &RegisterClass_Shader, &RegisterClass_ScriptMapper, &RegisterClass_CGProgram,
                                     &Velka::RegisterClass_Material, &RegisterClass_Texture, &RegisterClass_RenderTexture}))
            << "EGL with Mesa must start for these tests";
        InstallHookRows(ShadersHookRows());
        InitializeShaderGlobals();
    }
    void TearDown() override
    {
        // A failed start returns from SetUp early, so the device pointer decides whether there are
        // hooks and a shader scene to undo. StopMesaCamera runs either way.
        if (m_Device != nullptr)
        {
            UninstallHookRows(ShadersHookRows());
            ResetMesaShaderScene();
        }
        StopMesaCamera();
    }
};

TEST_F(MesaDeferredLightShadersTest, EveryPassAndLightVariantSetsUpWithoutErrors)
{
    // The second set differs from the first only by SHADOWS_SCREEN, which makes the shadowed
    // directional light a variant of its own.
    const std::vector<std::vector<const char*>> variants = {{"DIRECTIONAL"}, {"DIRECTIONAL", "SHADOWS_SCREEN"}, {"POINT"}, {"SPOT"}};
    for (const std::string& text : {DeferredShadingShaderText(), PrePassLightingShaderText()})
    {
        // Made anew for each shader, so errors logged by the first are not counted against the
        // second.
        LogCapture log;
        auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(text.c_str()));
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(shader->IsSupported()) << shader->GetName();
        Velka::Material* material = Velka::Material::CreateMaterial(shader, 61);
        ASSERT_NE(material, nullptr);
        // Each light pass's variants keep programs of their own: a variant
        // whose GLSL does not build would fall back on another's.
        std::set<const Corvex::SubProgram*> lightPrograms[2];
        for (const std::vector<const char*>& keywords : variants)
            for (int pass = 0; pass < 2; ++pass)
            {
                Corvex::ShaderPassContext& context = GetDefaultPassContext();
                // The pass context is global and keeps the previous variant's keywords. Without
                // switching all four off first, POINT would be set up with DIRECTIONAL and
                // SHADOWS_SCREEN still on.
                for (const char* name : {"DIRECTIONAL", "SHADOWS_SCREEN", "POINT", "SPOT"})
                    context.keywords.Disable(ShaderKeywordMap::GetOrCreateIndex(name));
                for (const char* name : keywords)
                    context.keywords.Enable(ShaderKeywordMap::GetOrCreateIndex(name));
                const ChannelAssigns* channels = material->SetPassSlow(pass, context, shader->GetActiveSubShaderIndex());
                const std::string what = std::string(shader->GetName()) + " pass " + std::to_string(pass) + " " + keywords[0] +
                                         (keywords.size() > 1 ? " shadowed" : "");
                ASSERT_NE(channels, nullptr) << what;
                EXPECT_FALSE(channels->IsEmpty()) << what;
                // The variant's programs compiled and linked on the device.
                Corvex::Pass* p = shader->GetParsedShader()->GetActiveSubShader().passes[size_t(pass)];
                Corvex::SubProgram* programs[kShaderTypeCount] = {};
                // Asks for the programs again with the keywords SetPassSlow was just given, so the
                // pointers name the variant under test.
                p->ChooseSubPrograms(context.keywords, shader, programs);
                lightPrograms[pass].insert(programs[kShaderFragment]);
                for (int stage : {int(kShaderVertex), int(kShaderFragment)})
                {
                    ASSERT_NE(programs[stage], nullptr) << what << " stage " << stage;
                    const GpuProgram* gpu = programs[stage]->GetGpuProgram();
                    EXPECT_TRUE(gpu != nullptr && gpu->IsSupported()) << what << " stage " << stage;
                }
            }
        // The deferred shader's second pass is the final pass, one program.
        const bool deferred = std::string(shader->GetName()) == "Hidden/Internal-DeferredShading";
        // Four variants must leave four different fragment programs in the set; two variants
        // sharing one program would leave three and fail.
        EXPECT_EQ(lightPrograms[0].size(), variants.size()) << shader->GetName();
        // The final pass picks the same program under each keyword set, so its four inserts
        // collapse into one. The pre-pass shader's second pass is a light pass too and must give
        // four.
        EXPECT_EQ(lightPrograms[1].size(), deferred ? 1u : variants.size()) << shader->GetName();
        // The error shader's own start-up message is not these shaders'.
        std::vector<std::string> errors;
        // Messages naming the error shader are dropped; anything else is collected, and comparing
        // the whole list prints the text of the errors when the test fails.
        for (const std::string& m : log.Messages(LogType_Error))
            if (m.find("error shader") == std::string::npos)
                errors.push_back(m);
        EXPECT_EQ(errors, std::vector<std::string>{}) << shader->GetName();
    }
}
} // namespace
