/*
 * Stands in for the Direct3D 9 object so that code choosing modes, formats and presentation
 * settings can be tested without a real adapter. A test fills the public fields first, and the
 * query methods then answer from them. Nearly all queries ignore the adapter and device type they
 * are asked about. No device can be created from it, so it serves only the steps before device
 * creation.
 */
#pragma once
// An IDirect3D9 whose answers a test sets: modes, device types, depth
// formats, sample counts, caps, the identifier and the formats it accepts.
#include <cstdio>
#include <set>
#include <tuple>
#include <vector>

#include "External/D3D9/D3D9Api.h"

// An adapter whose answers the test sets.
class ScriptedDirect3D final : public IDirect3D9
{
public:
    // Kept in the order in which EnumAdapterModes counts them, with different formats allowed side
    // by side.
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    HRESULT displayModeResult = D3D_OK;
    UINT adapters = 1;
    // A failure code here overrides acceptedTypes for every combination.
    HRESULT deviceTypeResult = D3D_OK;
    // (display, back buffer, windowed) accepted; empty accepts all.
    std::set<std::tuple<D3DFORMAT, D3DFORMAT, BOOL>> acceptedTypes;
    std::set<D3DFORMAT> depthFormats = {D3DFMT_D24S8, D3DFMT_D16};
    std::set<int> sampleCounts = {2, 4};
    // Replaces the PresentationIntervals of caps in GetDeviceCaps, so setting that field in caps
    // itself has no effect.
    DWORD intervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO;
    // Only a counter: Release never deletes the object, so the test owns it and can compare the
    // count afterwards.
    int references = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++references); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--references); }
    UINT STDMETHODCALLTYPE GetAdapterCount() override { return adapters; }
    HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER9* out) override
    {
        *out = identifier;
        return D3D_OK;
    }
    UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT, D3DFORMAT format) override
    {
        UINT count = 0;
        for (const D3DDISPLAYMODE& mode : modes)
            count += mode.Format == format ? 1 : 0;
        return count;
    }
    HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT, D3DFORMAT format, UINT index, D3DDISPLAYMODE* out) override
    {
        // The index goes down only on modes of the wanted format, because the format is tested
        // first. With formats A, B, A and index 1 for A, the first entry lowers it to 0 and the
        // third is returned.
        for (const D3DDISPLAYMODE& mode : modes)
            if (mode.Format == format && index-- == 0)
            {
                *out = mode;
                return D3D_OK;
            }
        // Reached when the index is at or past the count GetAdapterModeCount gives for that
        // format.
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override
    {
        lastAdapter = adapter;
        *out = desktop;
        // The mode is written even when the scripted result is a failure.
        return displayModeResult;
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT display, D3DFORMAT back, BOOL windowed) override
    {
        if (FAILED(deviceTypeResult))
            return deviceTypeResult;
        // The windowed flag is part of the key, so a pair accepted in a window is not thereby
        // accepted in full screen.
        return acceptedTypes.empty() || acceptedTypes.count({display, back, windowed}) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE resource,
                                                D3DFORMAT format) override
    {
        // Depth-stencil surfaces have a list of their own; other usages and resource types go to
        // the formats set.
        if (usage == D3DUSAGE_DEPTHSTENCIL && resource == D3DRTYPE_SURFACE)
            return depthFormats.count(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
        // An empty set refuses everything, the opposite of acceptedTypes.
        return formats.count({usage, resource, format}) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE samples, DWORD*) override
    {
        return sampleCounts.count(int(samples)) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT depth) override
    {
        // D16 never matches, so that the match check is seen to count.
        return depth == D3DFMT_D16 && !matchD16 ? D3DERR_NOTAVAILABLE : D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9* out) override
    {
        *out = caps;
        out->PresentationIntervals = intervals;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override
    {
        return D3DERR_NOTAVAILABLE;
    }

    // Starts at a value unlike an ordinary adapter index, so a test can tell whether
    // GetAdapterDisplayMode was called and for which adapter.
    UINT lastAdapter = 99;
    // Set to true, it lets D16 pass CheckDepthStencilMatch like the other depth formats.
    bool matchD16 = false;
    D3DCAPS9 caps = {};
    D3DADAPTER_IDENTIFIER9 identifier = {};
    // (usage, resource type, format) that CheckDeviceFormat passes, beyond
    // the depth surfaces.
    std::set<std::tuple<DWORD, D3DRESOURCETYPE, D3DFORMAT>> formats;
};
