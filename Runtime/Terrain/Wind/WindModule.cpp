/*
 * Fills the core's two class registration slots and one internal call slot, and empties them again
 * in reverse order.
 */
#include "Runtime/Terrain/Wind/WindModule.h"

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Scene/SceneManagement/ClassRegistration.h"
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Runtime/Terrain/Wind/WindZoneBindings.h"

void InstallWindSteps()
{
    SetCoreClassRegistrationFunction(CLASS_ID(WindZone), &RegisterClass_WindZone);
    SetCoreClassRegistrationFunction(CLASS_ID(SpeedTreeWindAsset), &RegisterClass_SpeedTreeWindAsset);
    AddCoreInternalCallTable(kWindZoneCoreSlot, &kWindZoneBindings);
}

void UninstallWindSteps()
{
    // Removal names the table as well as the slot, matching the pair given at installation; the
    // class slots are cleared by storing null.
    RemoveCoreInternalCallTable(kWindZoneCoreSlot, &kWindZoneBindings);
    SetCoreClassRegistrationFunction(CLASS_ID(SpeedTreeWindAsset), nullptr);
    SetCoreClassRegistrationFunction(CLASS_ID(WindZone), nullptr);
}
