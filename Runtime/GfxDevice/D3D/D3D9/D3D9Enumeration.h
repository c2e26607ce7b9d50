#pragma once
// The adapter's combinations of display format, back-buffer format and
// windowed mode with their depth formats, sample counts and presentation
// intervals, and the presentation formats chosen from them.
// Threading: the thread that owns the device.
#include <vector>

#include "External/D3D9/D3D9Api.h"

struct D3D9DeviceCombo
{
    D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    bool windowed = false;
    DWORD presentationIntervals = 0;
    std::vector<D3DFORMAT> depthFormats; // in preference order
    std::vector<int> sampleCounts;       // ascending, starting with 0
};

class D3D9Enumeration
{
public:
    // False when no combination exists (or the caps cannot be read).
    bool Enumerate(IDirect3D9* direct3D, UINT adapter, D3DDEVTYPE type);
    // Writes the back-buffer and depth formats, the interval and the
    // multisampling; leaves every other member as it was.
    void ChoosePresentParameters(int renderWidth, int renderHeight, D3DFORMAT desktopFormat, bool windowed, int vsyncCount,
                                 int antiAliasing, D3DPRESENT_PARAMETERS& parameters) const;

    const std::vector<D3D9DeviceCombo>& Combos() const { return m_Combos; }
    D3DFORMAT AdapterFormat() const { return m_AdapterFormat; }

private:
    std::vector<D3D9DeviceCombo> m_Combos;
    D3DFORMAT m_AdapterFormat = D3DFMT_X8R8G8B8;
};
