#pragma once
// The command-buffer and blit tests' world: the shader test device with real
// shaders, materials, meshes, render textures and the temporary pool, the
// once-only message set, and small builders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/TestSupport/RenderTextureTestCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TexturesHooks.h"

namespace cmdbuftest
{
inline RenderingCommandBuffer* NewBuffer() { return VELKA_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer); }

// Releases the test's own reference at the end of the scope.
struct BufferRef
{
    BufferRef() : buffer(NewBuffer()) {}
    ~BufferRef() { buffer->Release(); }
    BufferRef(const BufferRef&) = delete;
    BufferRef& operator=(const BufferRef&) = delete;
    RenderingCommandBuffer* operator->() const { return buffer; }
    RenderingCommandBuffer& operator*() const { return *buffer; }
    RenderingCommandBuffer* buffer;
};

inline std::vector<int> g_PluginEvents;
inline void RecordPluginEvent(int eventID) { g_PluginEvents.push_back(eventID); }
} // namespace cmdbuftest
using cmdbuftest::BufferRef;
using cmdbuftest::g_PluginEvents;
using cmdbuftest::NewBuffer;
using cmdbuftest::RecordPluginEvent;

// Replay on the shader test device, with real materials and meshes.
class CommandBufferReplayTest : public ShaderTest::ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        // The shader classes and meshes; the shader globals again on the new model.
        CleanupShaderGlobals();
        SetRenderTextureTestCaps();
        StartObjectModel({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Shader, &RegisterClass_ScriptMapper,
                          &RegisterClass_CGProgram, &Velka::RegisterClass_Material, &RegisterClass_Mesh, &RegisterClass_Texture,
                          &RegisterClass_RenderTexture});
        Object::CallInitializeClass();
        InitializeShaderGlobals();
        // The once-only message set: made once for the process, emptied per test.
        static const bool s_Initialized = (RunInitCallbacks(), true);
        (void)s_Initialized;
        ClearReportedOnceMessages();
        g_PluginEvents.clear();
        m_SavedTextureHooks = GetTexturesHooks();
        CreateRenderBufferManager();
        m_Device.ClearLog();
    }
    void TearDown() override
    {
        ReleaseRenderManager();
        DestroyRenderBufferManager();
        SetTexturesHooks(m_SavedTextureHooks);
        RenderTexture::ClearActiveTable();
        ShaderRuntimeTest::TearDown();
        Texture::CleanupClass();
    }

    Velka::Material* MakeMaterial(int passes)
    {
        std::string sub = "SubShader { ";
        for (int i = 0; i < passes; ++i)
            sub += ShaderTest::PassText("", "V" + std::to_string(i), "F" + std::to_string(i));
        sub += "}";
        Shader* shader = MakeShader(ShaderTest::ShaderText("Test/Passes" + std::to_string(passes), sub));
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        return Velka::Material::CreateMaterial(shader, 61);
    }
    static Mesh* MakeMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->ResizeVertices(4, 1u << kShaderChannelVertex);
        mesh->SetSubMeshes({{0, 1, 2}, {1, 2, 3}}, {kPrimitiveTriangles, kPrimitiveTriangles});
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        return mesh;
    }
    // The replay's own lines (matrices, property blocks, clears and draws),
    // after checking that it ends by restoring the saved matrices.
    std::vector<std::string> Replay(RenderingCommandBuffer& buffer)
    {
        m_Device.ClearLog();
        buffer.ExecuteCommands(m_Context);
        std::vector<std::string> all = m_Device.Lines();
        const std::vector<std::string> restore = {"SetProjectionMatrix", "SetViewMatrix", "SetWorldMatrix"};
        EXPECT_GE(all.size(), restore.size());
        if (all.size() < restore.size())
            return all;
        EXPECT_EQ(std::vector<std::string>(all.end() - 3, all.end()), restore);
        all.resize(all.size() - 3);
        std::vector<std::string> out;
        for (const std::string& line : all)
            for (const char* prefix :
                 {"SetWorldMatrix", "SetShaderProperties", "Clear", "DrawBuffers", "SetViewMatrix", "SetProjectionMatrix"})
                if (line.rfind(prefix, 0) == 0)
                {
                    out.push_back(line);
                    break;
                }
        return out;
    }

    // A render texture of the given size, made from code.
    static RenderTexture* MakeRenderTexture(int width, int height, const char* name = "RT")
    {
        auto* rt = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
        rt->Reset();
        rt->SetName(name);
        rt->SetWidth(width);
        rt->SetHeight(height);
        rt->AwakeFromLoad(kDefaultAwakeFromLoad);
        return rt;
    }
    static RenderTargetRef TextureTarget(Object* texture)
    {
        RenderTargetRef ref;
        ref.instanceID = texture != nullptr ? texture->GetInstanceID() : 0;
        return ref;
    }
    static RenderTargetRef TemporaryTarget(const char* name)
    {
        RenderTargetRef ref;
        ref.nameID = Corvex::FastPropertyName(name).index;
        return ref;
    }
    // The device lines that start with prefix, the log cleared.
    std::vector<std::string> Take(const char* prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : m_Device.Lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        m_Device.ClearLog();
        return out;
    }

    Corvex::ShaderPassContext m_Context;
    TexturesHooks m_SavedTextureHooks;
};
