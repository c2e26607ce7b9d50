#pragma once
// LOD fade values as culling hands them to the draw code.
// Pure function: any thread.
#include <cstdint>

// The fade value of one renderer with LOD mask rendererMask in group
// groupIndex, given the camera's masks and fades: 0 for no fade; negative
// for a position fade; positive for a cross-fade, kept off 0, 0.5 and 1.
float CalculateLODFade(int groupIndex, uint32_t rendererMask, const uint8_t* masks, const float* fades);
