#pragma once
// The small Direct3D 9 helpers every part of the back end uses: error texts,
// bits per pixel and stencil bits of a format, and the multisample type of a
// sample count.
// Threading: GetD3D9ErrorString's text for a code outside its table lives in
// one process-wide buffer, overwritten by the next such code; the others are
// pure.
#include "External/D3D9/D3D9Api.h"

const char* GetD3D9ErrorString(HRESULT hr);
// Unknown formats log an error and count 32 bits.
int GetD3DFormatBits(D3DFORMAT format);
int GetStencilBits(D3DFORMAT format);
// 0 and 1 are none, 2 to 16 their own type; anything else logs an error and
// is none.
D3DMULTISAMPLE_TYPE GetD3DMultiSampleType(int samples);
