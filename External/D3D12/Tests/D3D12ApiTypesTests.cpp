// The Win32 layer's types and vkd3d's, seen together through D3D12Api.h:
// the shared types keep the sizes both sides were built with, and the four
// renamed ones stay ours outside vkd3d's declarations.
#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

#include "External/D3D12/D3D12.h"
#include "External/D3D12/TestSupport/D3D12TestLavapipe.h"
#include "External/Win32/Window.h"

static_assert(sizeof(HRESULT) == 4);
static_assert(sizeof(GUID) == 16 && sizeof(IID) == 16);
static_assert(sizeof(LUID) == 8 && offsetof(LUID, HighPart) == 4);
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(BOOL) == 4 && sizeof(UINT) == 4);
static_assert(sizeof(UINT64) == 8 && sizeof(SIZE_T) == 8 && sizeof(ULONG_PTR) == 8 && sizeof(LONG_PTR) == 8);
static_assert(std::is_same_v<WCHAR, char16_t> && sizeof(Vkd3dWCHAR) == 2);
static_assert(!std::is_same_v<HWND, void*>, "HWND stays the Win32 layer's handle type");
// D3D12_RECT is vkd3d's rectangle, laid out as our RECT.
static_assert(sizeof(D3D12_RECT) == sizeof(RECT) && offsetof(D3D12_RECT, bottom) == offsetof(RECT, bottom));
// The options record that device set-up reads whole.
static_assert(sizeof(D3D12_FEATURE_DATA_D3D12_OPTIONS) == 60);

namespace
{
TEST(D3D12ApiTypes, OurWideStringsNameVkd3dObjects)
{
    ID3D12Device* device = nullptr;
    ASSERT_EQ(CreateLavapipeTestDevice(D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void**>(&device)), S_OK);
    ID3D12Fence* fence = nullptr;
    ASSERT_EQ(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, reinterpret_cast<void**>(&fence)), S_OK);
    EXPECT_EQ(D3D12SetName(fence, u"Fence-1"), S_OK);
    EXPECT_EQ(D3D12SetName(device, u"Device"), S_OK);
    fence->Release();
    EXPECT_EQ(device->Release(), 0u);
}
} // namespace
