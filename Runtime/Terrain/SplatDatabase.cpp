#include "Runtime/Terrain/SplatDatabase.h"

SplatDatabase::~SplatDatabase() = default;
