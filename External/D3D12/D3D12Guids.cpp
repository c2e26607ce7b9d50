// Direct3D 12 layer: the definitions of the interface identifiers that
// vkd3d's headers declare, and of the layer's own.
#define INITGUID
#include "External/D3D12/D3D12.h"

extern "C" const IID IID_ID3D12InfoQueue = {0x0742a90b, 0xc387, 0x483f, {0xb9, 0x46, 0x30, 0xa7, 0xe4, 0xe6, 0x14, 0x58}};
extern "C" const IID IID_IVelkaVulkanAdapter = {0x6f7c4c5a, 0x3a4e, 0x4bd7, {0x9d, 0x52, 0x0b, 0x8f, 0x1c, 0x2e, 0x7a, 0x31}};
#undef INITGUID
