#pragma once
// One start of the object model and the scene's message tables per benchmark
// process, in the player's order, shared by every benchmark file of an
// executable. A file adds its own classes and message handlers with
// namespace-scope AddSceneBenchmarkClass / AddSceneBenchmarkHandlers calls,
// so they exist when the first benchmark starts the scene.
#include <vector>

#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/BatchDelete.h"
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"

struct SceneBenchmarkClass
{
    int classID;
    int baseClassID;
    const char* name;
    int size;
    Object::FactoryFunction* factory; // null: abstract
};

inline std::vector<SceneBenchmarkClass>& SceneBenchmarkClasses()
{
    static std::vector<SceneBenchmarkClass> classes;
    return classes;
}

inline std::vector<void (*)()>& SceneBenchmarkHandlers()
{
    static std::vector<void (*)()> handlers;
    return handlers;
}

// A class under its table ID and base, the table's name when name is null.
inline bool AddSceneBenchmarkClass(int classID, Object::FactoryFunction* factory, int size = 0, int baseClassID = -1,
                                   const char* name = nullptr)
{
    const ClassTableEntry* table = FindClassTableEntry(classID);
    SceneBenchmarkClasses().push_back(
        {classID, baseClassID >= 0 ? baseClassID : int(table->baseClassID), name ? name : table->name, size, factory});
    return true;
}

// Runs after the classes' own set-up, before the handler tables are built.
inline bool AddSceneBenchmarkHandlers(void (*registerHandlers)())
{
    SceneBenchmarkHandlers().push_back(registerHandlers);
    return true;
}

inline void StartSceneBenchmarks()
{
    static bool started = [] {
        StartObjectModel({&RegisterSceneClasses, &RegisterClass_RectTransform});
        // The benchmarks' classes name the scene's as their bases.
        AddObjectModelClasses({[] {
            for (const SceneBenchmarkClass& c : SceneBenchmarkClasses())
                Object::RegisterClass(ClassIDType(c.classID), ClassIDType(c.baseClassID), c.name, c.size, c.factory, c.factory == nullptr,
                                      false);
        }});
        InitializeMessageIdentifierRegistry();
        Velka::GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        for (void (*registerHandlers)() : SceneBenchmarkHandlers())
            registerHandlers();
        Object::CallPostInitializeClass();
        Velka::GameObject::InitializeMessageHandlers();
        StartBatchDeleteThread();
        return true;
    }();
    (void)started;
}
