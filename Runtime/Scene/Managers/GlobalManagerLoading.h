#pragma once
// Filling the manager table: the two start-up phases that load the global
// managers from "mainData" (six slots before graphics, all 21 after), the
// check that every selected slot has exactly one manager, and the rebinding
// of all 25 slots after each load. Missing managers are produced from code.
// Threading: main thread only; the file's object list is read under the
// persistent manager's lock.
// Errors: the loading phases return their error text (empty on success);
// duplicates after a scene load are logged and one of them is used.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"

class AwakeFromLoadQueue;
class Object;

// Slot masks: bit i selects slot i.
inline constexpr uint32_t kAllManagerSlots = 0xFFFFFFFFu;

// The file's global managers as (class ID, instance ID), sorted by class ID.
using ManagerInstanceList = std::vector<std::pair<int, int>>;
ManagerInstanceList CollectGlobalManagersInFile(const char* path);

// Slots 0, 1, 10, 6, 11, 18 from the file; nothing is produced.
VelkaStr PreloadGlobalManagers(const char* path);
// Slots 0..20 selected by the mask, producing the missing ones, then the check.
VelkaStr PlayerLoadGlobalManagers(const char* path, uint32_t slotMask);
// " Too many instances of X" / " Missing X" for the global slots, in slot order.
VelkaStr CheckGlobalManagersLoaded(uint32_t slotMask);
// Wakes the queue's managers (mode 3), then rebinds every slot.
void UpdateManagerContextFromLoadedObjects(AwakeFromLoadQueue& queue);

// The slot managers derived from LevelGameManager; onlyForBuild keeps those
// whose ShouldWriteForBuild answers true.
void CollectLevelGameManagers(std::vector<int>& instanceIDs, bool onlyForBuild);
void DestroyLevelGameManagers();

// Produced, Reset, woken (mode 0) and named after its class; null when the
// class cannot be produced.
Object* ProduceManagerFromCode(int classID);
