/*
 * Brings the object model and the scene layer's process-wide tables up and down in a fixed order.
 * StartScene goes from classes to hook rows, message identifiers, class initialization and message
 * handlers, with the caller's own steps run in between; ResetScene takes the same pieces down.
 * StartManagerTable is a separate, smaller start that sets up the manager table and no message
 * tables.
 */
#include "Runtime/Scene/TestSupport/SceneStarter.h"

#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/ComponentRequirement.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/EditorExtension.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

void RegisterSceneClasses()
{
    RegisterClass_EditorExtension();
    Velka::RegisterClass_GameObject();
    Velka::RegisterClass_Component();
    RegisterClass_Transform();
    RegisterClass_Behaviour();
}

void StartScene(const std::vector<ClassRegistration>& classes, const SceneStartSteps& steps)
{
    StartObjectModel(classes);

    // This layer's wiring: its rows into the lower libraries' tables, as the
    // player installs them, then the message tables in the engine's order.
    InstallHookRows(SceneHookRows());
    InitializeMessageIdentifierRegistry();
    // Both steps are optional. Calling an empty std::function throws, so each is tested first.
    if (steps.addMessageIdentifiers)
        steps.addMessageIdentifiers();
    Velka::GameObject::InitializeMessageIdentifiers();
    Object::CallInitializeClass();
    if (steps.registerMessageHandlers)
        steps.registerMessageHandlers();
    Object::CallPostInitializeClass();
    Velka::GameObject::InitializeMessageHandlers();
}

void ResetScene()
{
    ResetObjectModel();
    UninstallHookRows(SceneHookRows());
    CleanupComponentRequirementTables();
    CleanupMessageIdentifierRegistry();
}

void StartManagerTable(const std::vector<ClassRegistration>& classes)
{
    // Emptied before the restart, so that no slot points at an earlier manager while the object
    // model starts.
    ClearManagerTable();
    StartObjectModel(classes);

    // This layer's wiring: the manager table.
    InitializeManagerContext();
}

void ClearManagerTable()
{
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        SetManagerPtrInContext(slot, nullptr);
}
