#pragma once
// The procedural tests' fixture: the shader runtime's test set-up with the
// texture classes, the three procedural classes, a file system and a
// persistent manager, plus writing and loading serialized files.
#include <string>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

class ProceduralTest : public ShaderTest::ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        AddObjectModelClasses({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_SubstanceArchive,
                               &RegisterClass_ProceduralMaterial, &RegisterClass_ProceduralTexture});
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        CreatePersistentManager(2);
        ASSERT_TRUE(m_Folder.IsValid());
    }
    void TearDown() override
    {
        SetManagerPtrInContext(4, nullptr);
        Shader::CleanupErrorShader();
        DestroyPersistentManager();
        Texture::CleanupClass();
        ShaderRuntimeTest::TearDown();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }
    std::string Write(const SerializedFileDescription& description)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        const std::string path = m_Folder.PathOf("procedural" + std::to_string(m_Files++) + ".assets");
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return path;
    }
    template<class T>
    T* Load(const std::string& path, SInt64 localID)
    {
        // Reading an object that is loaded already would read it again.
        const int id = GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), localID);
        Object* object = Object::IDToPointer(id);
        if (object == nullptr)
            object = GetPersistentManager().ReadObject(id);
        return object != nullptr && object->GetClassID() == T::GetClassIDStatic() ? static_cast<T*>(object) : nullptr;
    }
    // The upload lines the device recorded for a texture.
    std::vector<std::string> Uploads(TextureID texture) const
    {
        return m_Device.LinesContaining("UploadTexture2D " + std::to_string(texture) + " ");
    }

    TemporaryFolder m_Folder{"velka-procedural"};
    bool m_CreatedFileSystem = false;
    int m_Files = 0;
};
