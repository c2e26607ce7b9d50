#pragma once
// The growable arrays that the terrain stores keep their data in: charged
// to kMemTerrain, streamed as "vector". Plain containers: the owner's thread.
#include <vector>

#include "Runtime/Core/Allocator/STLAllocator.h"

template<class T>
using TerrainArray = std::vector<T, stl_allocator<T, MemLabelIdentifier::kMemTerrain, 16>>;
