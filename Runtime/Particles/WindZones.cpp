/*
 * Keeps wind zones in one list in registration order. It holds plain pointers and owns nothing, so
 * a zone must unregister before it dies.
 */
#include "Runtime/Particles/WindZones.h"

#include <algorithm>
#include <vector>

namespace
{
// Created on first use, so registration also works during static initialisation.
std::vector<WindZoneSource*>& WindZoneList()
{
    static std::vector<WindZoneSource*> list;
    return list;
}
}

void RegisterWindZone(WindZoneSource* zone)
{
    std::vector<WindZoneSource*>& list = WindZoneList();
    if (zone != nullptr && std::find(list.begin(), list.end(), zone) == list.end())
        list.push_back(zone);
}

void UnregisterWindZone(WindZoneSource* zone)
{
    std::vector<WindZoneSource*>& list = WindZoneList();
    list.erase(std::remove(list.begin(), list.end(), zone), list.end());
}

size_t GetWindZoneCount() { return WindZoneList().size(); }

WindZoneSource* GetWindZone(size_t index) { return index < WindZoneList().size() ? WindZoneList()[index] : nullptr; }
