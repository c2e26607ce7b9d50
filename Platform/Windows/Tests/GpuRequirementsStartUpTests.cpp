// Graphics start-up against the minimum of the running renderer: a device
// below it ends PlayerInitEngineGraphics with the requirements message in
// the start-up error list and on the console. In a child: the device and
// the capability record are process-wide.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Runtime/Core/Logging/StartupErrors.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// The null device answering as an OpenGL core one.
class CoreDeviceStandIn : public GfxDeviceNull
{
public:
    CoreDeviceStandIn() { m_Renderer = static_cast<GfxDeviceRenderer>(17); }
};

bool InstallCore31Device()
{
    static CoreDeviceStandIn device;
    SetGfxDevice(&device);
    gGraphicsCaps.rendererString = "G";
    gGraphicsCaps.gl.majorVersion = 3;
    gGraphicsCaps.gl.minorVersion = 1;
    return true;
}
} // namespace

TEST(PlayerGpuRequirements, ACoreContextBelow32EndsGraphicsStartUpWithTheMessage)
{
    const ChildProcessResult result = RunInChildProcess([](int output) {
        PlayerShellHooks hooks = GetPlayerShellHooks();
        hooks.engine.initializeEngineGraphics = &InstallCore31Device;
        SetPlayerShellHooks(hooks);
        ClearErrorMessages();
        ConsoleCapture console;
        const bool started = PlayerInitEngineGraphics();
        const std::string printed = console.Finish();
        const std::string message = "OpenGL 3.2 is required. Your GPU (G) or OpenGL drivers only supports OpenGL 3.1";
        std::string report;
        if (started)
            report += "graphics started;";
        if (std::string(GetErrorMessages().c_str()) != message)
            report += " errors: " + std::string(GetErrorMessages().c_str()) + ";";
        if (printed.find("PlayerInitEngineGraphics: GPU not supported; " + message + "\n") == std::string::npos)
            report += " console: " + printed;
        WriteToDescriptor(output, report);
        SetGfxDevice(nullptr);
        return report.empty();
    });
    EXPECT_TRUE(result.Succeeded()) << result.output << " (signal " << result.signal << ")";
}
