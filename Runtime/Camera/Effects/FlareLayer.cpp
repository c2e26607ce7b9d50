/*
 * Adds and removes the sibling camera as a key of the flare manager's visibility table, looking it
 * up afresh each time instead of storing it.
 */
#include "Runtime/Camera/Effects/FlareLayer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Effects/LensFlare.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(FlareLayer)
IMPLEMENT_OBJECT_SERIALIZE(FlareLayer)

FlareLayer::FlareLayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Camera* FlareLayer::GetCamera() const
{
    Velka::GameObject* go = GetGameObjectPtr();
    return go != nullptr ? static_cast<Camera*>(go->QueryComponentExactTypeImplementation(CLASS_ID(Camera))) : nullptr;
}

// AddCamera starts the fades at 0, so flares fade in after enabling.
void FlareLayer::AddToManager() { FlareManager::Get().AddCamera(GetCamera()); }

void FlareLayer::RemoveFromManager() { FlareManager::Get().RemoveCamera(GetCamera()); }
