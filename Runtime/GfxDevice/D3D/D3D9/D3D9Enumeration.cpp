/*
 * Finds the combinations of display format, back buffer format and window mode that an adapter
 * supports, and picks one to fill the present parameters. Enumerate must run first: it stores the
 * combos, each with its usable depth formats and sample counts, and ChoosePresentParameters only
 * reads them. Preference is carried by order, since the format tables decide the order of the
 * stored lists, and the choice takes the first entry or the first of equal scores.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Enumeration.h"

#include <algorithm>

#include "Runtime/GfxDevice/D3D/D3D9/D3D9Utils.h"
#include "Runtime/GfxDevice/RendererSelection.h"

namespace
{
// The first candidate with an acceptable mode becomes m_AdapterFormat, so the order is a ranking.
const D3DFORMAT kDisplayCandidates[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10};
const D3DFORMAT kModeFormats[] = {D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,      D3DFMT_X1R5G5B5,
                                  D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_A2B10G10R10, D3DFMT_A2R10G10B10};
const D3DFORMAT kBackBufferFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                        D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
// In order of preference: the first one a combo supports becomes its depth-stencil format.
const D3DFORMAT kDepthFormats[] = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D24X4S4, D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D32};

// Gives the format of the same layout with alpha in place of the unused bits; formats without such
// a partner come back unchanged.
D3DFORMAT AlphaVariant(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_X8R8G8B8: return D3DFMT_A8R8G8B8;
    case D3DFMT_X4R4G4B4: return D3DFMT_A4R4G4B4;
    case D3DFMT_X1R5G5B5: return D3DFMT_A1R5G5B5;
    default: return format;
    }
}

bool HasAlpha(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_A4R4G4B4 || format == D3DFMT_A8R3G3B2 ||
           format == D3DFMT_A2B10G10R10 || format == D3DFMT_A2R10G10B10;
}
} // namespace

// Discards earlier results and returns false when the caps cannot be read or no combination is
// usable. m_AdapterFormat is set in either case.
bool D3D9Enumeration::Enumerate(IDirect3D9* direct3D, UINT adapter, D3DDEVTYPE type)
{
    m_Combos.clear();
    std::vector<D3DFORMAT> displayFormats;
    bool adapterFormatFound = false;
    for (D3DFORMAT candidate : kDisplayCandidates)
    {
        const UINT count = direct3D->GetAdapterModeCount(adapter, candidate);
        for (UINT i = 0; i < count; ++i)
        {
            D3DDISPLAYMODE mode{};
            if (FAILED(direct3D->EnumAdapterModes(adapter, candidate, i, &mode)))
                continue;
            // Modes smaller than 512 by 384 do not count, so a format offered only at such sizes
            // is left out.
            if (mode.Width < 512 || mode.Height < 384 ||
                std::find(std::begin(kModeFormats), std::end(kModeFormats), mode.Format) == std::end(kModeFormats))
                continue;
            // Many modes share a format; without this test, each of them would repeat the same
            // combos.
            if (std::find(displayFormats.begin(), displayFormats.end(), mode.Format) == displayFormats.end())
                displayFormats.push_back(mode.Format);
            if (!adapterFormatFound)
            {
                m_AdapterFormat = candidate;
                adapterFormatFound = true;
            }
        }
    }
    // No mode was accepted, so displayFormats is empty too and the function will return false. The
    // adapter format still gets a usable default.
    if (!adapterFormatFound)
        m_AdapterFormat = D3DFMT_X8R8G8B8;
    D3DCAPS9 caps{};
    if (FAILED(direct3D->GetDeviceCaps(adapter, type, &caps)))
        return false;
    for (D3DFORMAT display : displayFormats)
        for (D3DFORMAT back : kBackBufferFormats)
            for (BOOL windowed : {FALSE, TRUE})
            {
                if (FAILED(direct3D->CheckDeviceType(adapter, type, display, back, windowed)))
                    continue;
                D3D9DeviceCombo combo;
                combo.adapterFormat = display;
                combo.backBufferFormat = back;
                combo.windowed = windowed != FALSE;
                combo.presentationIntervals = caps.PresentationIntervals;
                // A depth format must exist as a surface under this display format and also work
                // together with this back buffer format.
                for (D3DFORMAT depth : kDepthFormats)
                    if (SUCCEEDED(direct3D->CheckDeviceFormat(adapter, type, display, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depth)) &&
                        SUCCEEDED(direct3D->CheckDepthStencilMatch(adapter, type, display, back, depth)))
                        combo.depthFormats.push_back(depth);
                // Guarantees that a stored combo has at least one depth format, which
                // ChoosePresentParameters relies on when it takes the first.
                if (combo.depthFormats.empty())
                    continue;
                // 0 stands for no multisampling and comes first, followed by rising counts. The
                // choice of samples depends on that order.
                combo.sampleCounts.push_back(0);
                // The Direct3D multisample types from 2 to 16 have the sample count as their
                // value, so the number can be cast directly.
                for (int samples = 2; samples <= 16; ++samples)
                    if (SUCCEEDED(
                            direct3D->CheckDeviceMultiSampleType(adapter, type, back, windowed, D3DMULTISAMPLE_TYPE(samples), nullptr)))
                        combo.sampleCounts.push_back(samples);
                m_Combos.push_back(std::move(combo));
            }
    return !m_Combos.empty();
}

void D3D9Enumeration::ChoosePresentParameters(int renderWidth, int renderHeight, D3DFORMAT desktopFormat, bool windowed, int vsyncCount,
                                              int antiAliasing, D3DPRESENT_PARAMETERS& parameters) const
{
    const D3D9DeviceCombo* best = nullptr;
    // Below the lowest possible score, so a matching combo that scores 0 is still taken.
    int bestScore = -1;
    for (const D3D9DeviceCombo& combo : m_Combos)
    {
        // A window shares the desktop's display format, so other formats are open only to full
        // screen.
        if (combo.windowed != windowed || (windowed && combo.adapterFormat != desktopFormat))
            continue;
        // On an X8R8G8B8 desktop, an A8R8G8B8 back buffer scores 1 + 1 + 1 = 3 and an X8R8G8B8 one
        // 0 + 1 + 0 = 1. The strict comparison below keeps the earlier combo on a tie.
        const int score = (combo.backBufferFormat == AlphaVariant(combo.adapterFormat) ? 1 : 0) +
                          (combo.adapterFormat == desktopFormat ? 1 : 0) + (HasAlpha(combo.backBufferFormat) ? 1 : 0);
        if (score > bestScore)
        {
            best = &combo;
            bestScore = score;
        }
    }
    // Without a match, the same five fields are filled with plain values. Size, window and swap
    // settings are not written on either path and stay with the caller.
    if (best == nullptr)
    {
        parameters.BackBufferFormat = desktopFormat;
        parameters.AutoDepthStencilFormat = D3DFMT_D16;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
        parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
        parameters.MultiSampleQuality = 0;
        return;
    }
    parameters.BackBufferFormat = best->backBufferFormat;
    parameters.AutoDepthStencilFormat = best->depthFormats.front();
    // Limits windows to one interval, so a request for 2 is handled as 1.
    if (windowed && vsyncCount > 1)
        vsyncCount = 1;
    const DWORD intervals = best->presentationIntervals;
    // A request for 2 falls back to one interval if two are not supported, and to the default
    // after that. A request for 0 also ends at the default when immediate presentation is missing.
    if (vsyncCount >= 2 && (intervals & D3DPRESENT_INTERVAL_TWO))
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_TWO;
    else if (vsyncCount >= 1 && (intervals & D3DPRESENT_INTERVAL_ONE))
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    else if (vsyncCount == 0 && (intervals & D3DPRESENT_INTERVAL_IMMEDIATE))
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    else
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    // The division turns bits per pixel into bytes, so a 32-bit format is passed as 4.
    const int allowed = ChooseAntiAliasingForVideoMemory(renderWidth, renderHeight, GetD3DFormatBits(best->backBufferFormat) / 8,
                                                         GetD3DFormatBits(desktopFormat) / 8,
                                                         GetD3DFormatBits(parameters.AutoDepthStencilFormat) / 8, antiAliasing);
    // The counts rise, so the last one within the limit is the largest. With 0, 2, 4 and 8
    // available, a limit of 6 gives 4, while a limit of 1 keeps the leading 0.
    int samples = best->sampleCounts.front();
    if (allowed > 1)
        for (int count : best->sampleCounts)
            if (count <= allowed)
                samples = count;
    parameters.MultiSampleType = GetD3DMultiSampleType(samples);
    parameters.MultiSampleQuality = 0;
}
