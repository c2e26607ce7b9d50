/*
 * Hooks the free functions of cloudservices into the engine's callbacks and its frame loop for as
 * long as the manager lives. The handlers are kept by that namespace, so the manager holds no
 * pointer to them. A loop slot writer has to be set before the manager is made, because the
 * constructor looks for it only once.
 */
#include "Runtime/Network/Cloud/CloudWebServicesManager.h"

#include "Runtime/Network/Cloud/CloudServiceHandler.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(CloudWebServicesManager)
IMPLEMENT_OBJECT_SERIALIZE(CloudWebServicesManager)

namespace
{
CloudLoopSlotWriter s_LoopSlotWriter = nullptr;
}

void SetCloudLoopSlotWriter(CloudLoopSlotWriter writer) { s_LoopSlotWriter = writer; }

CloudWebServicesManager::CloudWebServicesManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Unregistering first keeps one registration when the function is already on the list.
    callbacks.didReloadScriptingDomain.Unregister(&cloudservices::CloseCloudServices);
    callbacks.didReloadScriptingDomain.Register(&cloudservices::CloseCloudServices, "didReloadScriptingDomain");
    callbacks.exitPlayMode.Unregister(&cloudservices::CloseCloudServices);
    callbacks.exitPlayMode.Register(&cloudservices::CloseCloudServices, "exitPlayMode");
    // Events queued just before a quit reach the archive.
    callbacks.beforeEngineCleanup.Unregister(&cloudservices::CloseAllCloudServices);
    callbacks.beforeEngineCleanup.Register(&cloudservices::CloseAllCloudServices, "beforeEngineCleanup");
    if (s_LoopSlotWriter != nullptr)
        s_LoopSlotWriter(&cloudservices::UpdateCloudServices);
}

CloudWebServicesManager::~CloudWebServicesManager()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.didReloadScriptingDomain.Unregister(&cloudservices::CloseCloudServices);
    callbacks.exitPlayMode.Unregister(&cloudservices::CloseCloudServices);
    callbacks.beforeEngineCleanup.Unregister(&cloudservices::CloseAllCloudServices);
    // The slot is emptied before the handlers are released, so the loop no longer calls the update
    // for them.
    if (s_LoopSlotWriter != nullptr)
        s_LoopSlotWriter(nullptr);
    cloudservices::ReleaseAllHandlers();
}
