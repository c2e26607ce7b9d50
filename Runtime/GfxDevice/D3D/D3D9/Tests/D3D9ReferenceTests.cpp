// The reference device, forced by name: the layer describes it but has no
// reference rasterizer to make it with, so start-up ends with its fatal
// error instead of another device standing in.
#include <gtest/gtest.h>
#include <unistd.h>

#include "External/D3D9/D3D9.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestWindow.h"

namespace
{
void CreateTheReferenceDevice()
{
    // The console goes to standard output; the death test reads standard error.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    InstallD3D9Modules();
    HWND window = CreateD3DTestWindow(u"D3D9ReferenceTestClass", 32, 16);
    if (window == nullptr)
        _exit(3);
    CreateD3D9GfxDevice(true, {window, 32, 16});
    _exit(4); // not reached when the device is refused as it must be
}
} // namespace

TEST(D3D9Reference, AForcedReferenceDeviceEndsStartUpWithItsFatalError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CreateTheReferenceDevice(), ::testing::KilledBySignal(SIGABRT),
                "d3d: failed to create device \\[.*\\].*Reference Rasterizer was requested but is not available\\.\nPlease make sure you "
                "have DirectX SDK installed\\..*REFRAST not available");
}
