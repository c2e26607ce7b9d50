#pragma once
// Direct3D 11 layer: "d3d11.dll" over the Direct3D 12 layer (vkd3d on
// Vulkan).
// Real:
// - D3D11CreateDevice at the first requested feature level from 9_1 to 11_0
//   (a level above 11_0 is passed over; the level is what the device
//   reports, the Direct3D 12 device under it is always 11_0), on the given
//   DXGI adapter, WARP's for the WARP driver type, else Vulkan's first one.
// - Buffers (default, immutable, dynamic, staging); 1D, 2D (and cube) and 3D
//   textures; shader-resource, render-target, depth-stencil and
//   unordered-access views (1D textures take shader-resource views only).
// - The immediate context's Map (discard renames into fresh upload memory,
//   no overwrite returns the current memory, staging maps wait for the
//   GPU), UpdateSubresource, CopyResource, CopySubresourceRegion,
//   ResolveSubresource, GenerateMips (2D textures, arrays and cubes, drawn
//   level by level with programs the build assembles), clears, Flush.
// - The five graphics stages and compute from DXBC (the container's size,
//   checksum and program type checked: E_INVALIDARG otherwise); input
//   layouts checked against the vertex program's input signature, or a
//   container of that signature alone (every input but the
//   system-generated ids needs an element); blend,
//   depth-stencil, rasterizer and sampler states; draws and dispatches
//   through root signatures made per combination of the programs' declared
//   registers (vkd3d-shader's scan) and pipeline states made once per
//   combination of programs, layout, states, target formats and topology
//   type; a UAV barrier before each draw or dispatch that writes UAVs, as
//   Direct3D 11 orders them.
// - Stream output: geometry objects made with a declaration from geometry,
//   vertex or domain programs (checked against the output signature),
//   SOSetTargets with offsets or appending; the declaration is part of the
//   pipeline key.
// - ID3D11Device1/2 and ID3D11DeviceContext1/2 at 11.0's limits:
//   CreateBlendState1, CheckFeatureSupport (threading, doubles, 10.x
//   compute, the 11.0 options, tiled-resources tier 1), ClearView of
//   render-target views, the 11.1 copy and update calls.
// - Tiled 2D textures and tile pools, emulated (vkd3d has none): the
//   texture is a committed one, the pool CPU memory, and a tile whose
//   mapping or pool tile changes is copied in; null tiles, and tiles on a
//   pool tile never written, read zero. UpdateTileMappings,
//   CopyTileMappings, UpdateTiles, ResizeTilePool (growing only),
//   GetResourceTiling; UpdateSubresource writes the pool tiles a level
//   maps. The levels smaller than a tile are packed into one tile, and
//   hold what UpdateSubresource writes while it is mapped.
// - Event, occlusion, timestamp and disjoint queries.
// - Debug names passed on to the Direct3D 12 objects; IDXGIDevice (adapter,
//   and through it the factory); the DXGI layer's swap chains on the
//   device's queue, whose back buffers are the device's textures.
// How it runs: one direct queue; the immediate context records into one
// Direct3D 12 command list, submitted at Flush, at a present, at a Map or
// query read that must wait for work still recorded, and when the upload
// memory it may take is used up; each resource's state is tracked whole
// and transitioned where it is used.
// A draw records only the list state that changed since the last one.
// Refused: shader-resource views of 1D arrays (vkd3d 1.2 cannot make them)
// and of dynamic buffers (their memory moves at each discard); logic
// operations (vkd3d 1.2 ignores them: the device reports none); stream
// declarations starting after a program output's first component (vkd3d
// 1.2 cannot stream them); tiled arrays, multisampled, non-default or
// 96-bit tiled textures, and shrinking tile pools.
// Not offered: deferred contexts and shared resources (E_NOTIMPL),
// CopyTiles, ClearView of other views. GDI-compatible textures are made as
// ordinary ones (there is no GDI to draw into them).
// GPU writes into a tiled texture stay in it, not in its pool tiles.
// Unbound shader-resource slots read a null 2D view whatever the program
// declares.
//
// Threading: the device from any thread (creation calls take the context's
// lock when they upload); the immediate context from one thread at a time.
// Errors: HRESULTs as Direct3D 11's; no Vulkan driver makes
// D3D11CreateDevice fail with DXGI_ERROR_UNSUPPORTED.
#include "External/D3D11/D3D11Api.h"

// Registers "d3d11.dll" (D3D11CreateDevice) with the Win32 layer's module
// table.
void InstallD3D11Modules() noexcept;

// The entry point, as "d3d11.dll" exports it.
HRESULT D3D11LayerCreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                               const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount, UINT sdkVersion, ID3D11Device** device,
                               D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** immediateContext) noexcept;

// Tests: the next `count` creations fail with E_FAIL before making
// anything, as a driver that refuses them would.
void D3D11LayerTestRefuseCreations(int count) noexcept;
