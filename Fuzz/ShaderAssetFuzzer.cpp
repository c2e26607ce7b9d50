// Loads a fuzzed serialized file of shader assets and script mappers through
// the persistent manager (streamed without type trees, through the fuzzed
// trees with them) on a recording OpenGL core device. Every loaded mapper is
// installed in turn and asked for each name it holds and for old built-in
// names; every loaded shader is parsed if it waits for it, its property
// sheet copied, each pass of its active sub-shader set up on the device and
// its shadow caster, LOD and tag lookups run; every loaded material builds
// its sheet, reads and writes its properties, hashes and sets each pass up
// (it must always answer a shader, the error shader at worst); then the failed-variant queues
// are processed; every loaded compute shader (woken for the device on
// load) has each kernel found, given values and buffers and dispatched, and
// every shader variant collection is counted and warmed up; then everything is destroyed. Aborts when a parsed shader has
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
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Fixtures/ComputeShaderFixtures.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/TestSupport/ShaderTestDevice.h"
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"

namespace
{
void RegisterClasses()
{
    StartManagerTable({&RegisterObjectClass, &RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_Shader,
                       &RegisterClass_ScriptMapper, &RegisterClass_CGProgram, &Velka::RegisterClass_Material, &RegisterClass_ComputeShader,
                       &RegisterClass_ShaderVariantCollection});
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
            bytes.clear();
            WriteComputeShaderFile(bytes, bigEndian, trees);
            ok &= WriteSeedFile(argv[1], "compute" + suffix, bytes);
            // Only a file with type trees can lack a field.
            if (trees)
            {
                bytes.clear();
                WriteOldComputeShaderFile(bytes, bigEndian, trees);
                ok &= WriteSeedFile(argv[1], "compute-unresolved" + suffix, bytes);
            }
            bytes.clear();
            WriteShaderVariantCollectionFile(bytes, bigEndian, trees);
            ok &= WriteSeedFile(argv[1], "variants" + suffix, bytes);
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
void ExerciseComputeShader(ComputeShader& shader)
{
    for (int k = 0; k < shader.GetKernelCount() + 1; ++k)
    {
        const float values[4] = {1, 2, 3, 4};
        for (const ComputeShaderVariant& v : shader.GetVariants())
            for (const ComputeShaderCB& cb : v.constantBuffers)
                for (const ComputeShaderParam& p : cb.params)
                    shader.SetValueParam(p.name, sizeof(values), values);
        shader.SetBufferParam(unsigned(k), Corvex::PropertyNameToIndex("Data"), 5);
        shader.SetTextureParam(unsigned(k), Corvex::PropertyNameToIndex("_Input"), 21, 2);
        shader.Dispatch(unsigned(k), 1, 1, 1);
    }
}

void ExerciseVariantCollection(ShaderVariantCollection& collection, ShaderTest::ShaderTestDevice& device)
{
    if (collection.GetVariantCount() < 0 || collection.GetShaderCount() < 0)
        abort(); // counts of a map and its lists
    collection.WarmUp();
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
    gGraphicsCaps.hasComputeShader = true;
    for (ComputeShader* compute : LiveObjectsOf<ComputeShader>(ComputeShader::GetClassIDStatic()))
        ExerciseComputeShader(*compute);
    for (ShaderVariantCollection* collection : LiveObjectsOf<ShaderVariantCollection>(ShaderVariantCollection::GetClassIDStatic()))
        ExerciseVariantCollection(*collection, device);
    Shader::ProcessFailedShaders();

    Shader::CleanupErrorShader();
    load.DestroyEverythingAndCheck(before);
    if (GetScriptMapper() != nullptr)
        abort(); // a destroyed mapper still answers lookups
    device.ClearLog();
    return 0;
}
#endif
