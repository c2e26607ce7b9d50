#pragma once
// The UI tests' start: the manager table with a tag manager on request, the
// canvas classes and their message handlers registered, a screen of a size
// the test sets, and stored objects written by the UI fixture writer loaded
// back from files.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/TagManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Fixtures/UIFixtures.h"
#include "TestSupport/TemporaryFolder.h"

inline int s_ScreenWidth = 1920;
inline int s_ScreenHeight = 1080;
inline void FakeScreenSize(int* width, int* height)
{
    *width = s_ScreenWidth;
    *height = s_ScreenHeight;
}

class CanvasTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        AddObjectModelClasses({&RegisterClass_RectTransform, &RegisterClass_Camera, &RegisterClass_Canvas, &RegisterClass_CanvasGroup,
                               &RegisterClass_CanvasRenderer});
        AddTestClasses();
        // The manager table starts no message tables; the canvas's handlers need them.
        InitializeMessageIdentifierRegistry();
        Velka::GameObject::InitializeMessageIdentifiers();
        RectTransform::InitializeClass();
        Canvas::InitializeClass();
        CanvasGroup::InitializeClass();
        CanvasRenderer::InitializeClass();
        RegisterTestMessageHandlers();
        Velka::GameObject::InitializeMessageHandlers();
        InitializeManagerContext();
        m_SavedCameraHooks = GetCameraHooks();
        CameraHooks hooks = m_SavedCameraHooks;
        hooks.getScreenSize = &FakeScreenSize;
        SetCameraHooks(hooks);
        s_ScreenWidth = 1920;
        s_ScreenHeight = 1080;
        ASSERT_TRUE(m_Files.IsValid());
    }
    void TearDown() override
    {
        SetCameraHooks(m_SavedCameraHooks);
        ManagerTest::TearDown();
        Canvas::CleanupClass();
        CleanupMessageIdentifierRegistry();
    }

    // Before the handler tables are built.
    virtual void RegisterTestMessageHandlers() {}
    // More classes for the object model (meshes, materials).
    virtual void AddTestClasses() {}

    template<class T>
    T* LoadDescription(const SerializedFileDescription& description)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        const std::string path = m_Files.PathOf("ui" + std::to_string(m_Count++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return LoadObject<T>(path, 1);
    }

    // A tag manager with the sorting layers "Default" (ID 0), "Back" (7) and "Front" (9).
    TagManager* Tags()
    {
        ManagerFileFixture fixture(false, true);
        StoredTagManager stored;
        stored.sortingLayers = {{"Back", 7}, {"Default", 0}, {"Front", 9}};
        fixture.AddTagManager(1, stored);
        auto* tags = LoadObject<TagManager>(WriteFile(fixture), 1);
        SetManagerPtrInContext(ManagerContext::kTagManager, tags);
        return tags;
    }

    static Canvas* MakeCanvas(const char* name, Canvas* parent = nullptr)
    {
        Velka::GameObject* go = CreateGameObject(name, "RectTransform", "Canvas", nullptr);
        if (parent != nullptr)
            go->QueryComponentTransform()->SetParent(parent->GetGameObject().QueryComponentTransform());
        return go->QueryComponent<Canvas>();
    }

    // A renderer on a new child of parent (a rect transform of its own).
    static CanvasRenderer* MakeRenderer(const char* name, Velka::Component* parent)
    {
        Velka::GameObject* go = CreateGameObject(name, "RectTransform", "CanvasRenderer", nullptr);
        if (parent != nullptr)
            go->QueryComponentTransform()->SetParent(parent->GetGameObject().QueryComponentTransform());
        return go->QueryComponent<CanvasRenderer>();
    }
    static void UpdateAll() { GetCanvasManager()->UpdateCanvases(); }

    CameraHooks m_SavedCameraHooks;
    TemporaryFolder m_Files{"velka-ui"};
    int m_Count = 0;
};

struct UIFileForm
{
    bool bigEndian;
    bool typeTrees;
};
inline constexpr UIFileForm kUIFileForms[] = {{false, true}, {true, true}, {false, false}, {true, false}};
