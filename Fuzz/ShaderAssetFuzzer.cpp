// Loads a fuzzed serialized file of shader assets and script mappers through
// the persistent manager (streamed without type trees, through the fuzzed
// trees with them) on a recording OpenGL core device. Every loaded mapper is
// installed in turn and asked for each name it holds and for old built-in
// names; every loaded shader is parsed if it waits for it, its property
// sheet copied, each pass of its active sub-shader set up on the device and
// its shadow caster, LOD and tag lookups run; every loaded material builds
// its sheet, reads and writes its properties, hashes and sets each pass up
// (it must always answer a shader, the error shader at worst); then the failed-variant queues
// are processed and everything is destroyed. Aborts when a parsed shader has
// no runtime shader, its active sub-shader is outside its list, a
// destroyed mapper still answers lookups, or objects are left behind. Built with VELKA_SHADER_ASSET_SEEDS it is instead
// the seed writer:
//   VelkaShaderAssetSeeds <dir>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzedFileLoad.h"
#include "Fuzz/SeedFiles.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/TestSupport/ShaderTestDevice.h"
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"

namespace
{
void RegisterClasses()
{
    StartManagerTable({&RegisterObjectClass, &RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_Shader,
                       &RegisterClass_ScriptMapper, &RegisterClass_CGProgram, &Velka::RegisterClass_Material});
}
} // namespace

#ifdef VELKA_SHADER_ASSET_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    RegisterClasses();
    bool ok = true;
    for (bool bigEndian : {false, true})
        for (bool trees : {false, true})
        {
            const std::string suffix = std::string(bigEndian ? "-big" : "-little") + (trees ? "-trees" : "");
            SerializeByteArray bytes;
            WriteShaderAssetFile(bytes, bigEndian, trees);
            ok &= WriteSeedFile(argv[1], "shaders" + suffix, bytes);
            bytes.clear();
            WriteBuiltinShaderResourceFile(bytes, bigEndian, trees, true);
            ok &= WriteSeedFile(argv[1], "resources" + suffix, bytes);
            bytes.clear();
            WriteMaterialAssetFile(bytes, bigEndian, trees);
            ok &= WriteSeedFile(argv[1], "materials" + suffix, bytes);
        }
    return ok ? 0 : 1;
}
#else
namespace
{
template<class T>
std::vector<T*> LiveObjectsOf(int classID)
{
    std::vector<T*> out;
    for (const auto& entry : *Object::GetIDToPointerMapInternal())
        if (entry.second->IsDerivedFrom(classID))
            out.push_back(static_cast<T*>(entry.second));
    return out;
}

void ExerciseMapper(ScriptMapper& mapper)
{
    SetManagerPtrInContext(4, &mapper);
    std::vector<VelkaStr> names;
    for (const auto& entry : mapper.GetShaders().GetNameToObject())
        names.push_back(entry.first);
    for (const VelkaStr& name : names)
        mapper.FindShader(name);
    for (const char* old : {"Diffuse", " VertexLit", "RenderFX/Skybox"})
        mapper.FindShader(VelkaStr(old));
    SetManagerPtrInContext(4, nullptr);
}

void ExerciseShader(Shader& shader, ShaderTest::ShaderTestDevice& device)
{
    shader.ParseShaderIfNeeded();
    Corvex::IntShader* parsed = shader.GetParsedShader();
    if (parsed == nullptr)
        abort(); // a parsed shader always has a runtime shader (its own or the error shader's)
    const int active = shader.GetActiveSubShaderIndex();
    if (active < 0 || size_t(active) >= parsed->subShaders.size())
        abort(); // the active sub-shader must be one of the list
    shader.IsSupported();
    shader.GetMaximumLOD();
    shader.IsBatchingDisabled(0.5f);
    int passIndex = 0;
    shader.GetShadowCasterPass(active, passIndex);
    shader.FindSubShaderWithTag(Corvex::ShaderTagToID("RenderType"), Corvex::ShaderTagToID("Opaque"));
    Corvex::PropertySheet* sheet = shader.CreatePropertySheet(kMemShader);
    const Corvex::SubShader& sub = parsed->GetActiveSubShader();
    for (size_t i = 0; i < sub.passes.size() && i < 8; ++i)
        sub.passes[i]->ApplyPass(0, sheet, GetDefaultPassContext(), &shader);
    if (sheet != nullptr && sheet->DropReference())
        VELKA_DELETE(sheet, kMemShader);
    device.ClearLog();
}

void ExerciseMaterial(Velka::Material& material, ShaderTest::ShaderTestDevice& device)
{
    Shader* shader = material.GetShader();
    if (shader == nullptr)
        abort(); // a material always draws with some shader
    material.GetProperties();
    material.GetActualRenderQueue();
    material.GetStateKeyHash();
    material.GetShadowCasterHash();
    material.ComputeCRC();
    material.GetTag(VelkaStr("RenderType"), false, VelkaStr(""));
    for (const auto& entry : material.GetSavedProperties().m_Floats)
        material.SetFloat(entry.first, material.GetFloat(entry.first));
    for (const auto& entry : material.GetSavedProperties().m_Colors)
        material.SetColor(entry.first, material.GetColor(entry.first));
    shader->ParseShaderIfNeeded();
    if (Corvex::IntShader* parsed = shader->GetParsedShader())
    {
        const int passes = material.GetPassCount();
        for (int i = 0; i < passes && i < 8; ++i)
            material.SetPassSlow(i, GetDefaultPassContext(), parsed->activeSubShader);
    }
    device.ClearLog();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzedFileLoad load("shaders", RegisterClasses);
    static ShaderTest::ShaderTestDevice device;
    static const bool installed = [] {
        gGraphicsCaps.hasSeparateAlphaBlend = true;
        gGraphicsCaps.hasMultiplicativeBlend = true;
        gGraphicsCaps.hasBlendSub = true;
        gGraphicsCaps.hasBlendMinMax = true;
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        device.SetOpenGLLevel(13);
        ShaderTest::ResetPropertyNames();
        ShaderTest::ResetShaderKeywords();
        Corvex::InitShaderTagMap();
        SetGfxDevice(&device);
        Object::CallInitializeClass();
        InitializeShaderGlobals();
        return true;
    }();
    (void)installed;
    if (!load.SetInput(data, size))
        return 0;
    PersistentManager& manager = load.Manager();
    const int before = Object::GetLoadedObjectCount();

    manager.LoadFileCompletelyThreaded(load.Path(), nullptr, nullptr, -1, false, nullptr);
    manager.IntegrateAllThreadedObjects();

    for (ScriptMapper* mapper : LiveObjectsOf<ScriptMapper>(ScriptMapper::GetClassIDStatic()))
        ExerciseMapper(*mapper);
    for (Shader* shader : LiveObjectsOf<Shader>(Shader::GetClassIDStatic()))
        ExerciseShader(*shader, device);
    for (Velka::Material* material : LiveObjectsOf<Velka::Material>(21))
        ExerciseMaterial(*material, device);
    Shader::ProcessFailedShaders();

    Shader::CleanupErrorShader();
    load.DestroyEverythingAndCheck(before);
    if (GetScriptMapper() != nullptr)
        abort(); // a destroyed mapper still answers lookups
    device.ClearLog();
    return 0;
}
#endif
