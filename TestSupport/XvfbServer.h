#pragma once
// A private X server for the tests that need a display: Xvfb on a display
// number it picks itself (-displayfd), no TCP listener, killed and reaped
// when the object goes. Test thread only.
//
// Where Xvfb cannot start, a test calls VELKA_REQUIRE_XVFB: it fails under
// CI (CI=true) and whenever the binary exists but did not start; outside CI
// a missing binary skips the test with the reason.
#include <string>
#include <sys/types.h>
#include <vector>

class XvfbServer
{
public:
    // One screen of width x height x 24; extra arguments go after it.
    explicit XvfbServer(int width = 1280, int height = 720, const std::vector<std::string>& extraArguments = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool IsRunning() const { return m_Pid > 0 && !m_Display.empty(); }
    // ":N", empty when not running.
    const std::string& Display() const { return m_Display; }
    // Why it is not running.
    const std::string& Reason() const { return m_Reason; }
    // True when the binary was not found (the only case that may skip).
    bool IsMissing() const { return m_Missing; }

private:
    pid_t m_Pid = -1;
    std::string m_Display;
    std::string m_Reason;
    bool m_Missing = false;
};

// True when the environment says the run is CI's (CI=true).
bool IsContinuousIntegrationRun();
// The path of the Xvfb binary, empty when none is installed.
std::string FindXvfbBinary();

#define VELKA_REQUIRE_XVFB(server)                                                     \
    do                                                                                 \
    {                                                                                  \
        if (!(server).IsRunning())                                                     \
        {                                                                              \
            if ((server).IsMissing() && !IsContinuousIntegrationRun())                 \
                GTEST_SKIP() << "Xvfb is not installed (" << (server).Reason() << ")"; \
            FAIL() << "Xvfb did not start: " << (server).Reason();                     \
        }                                                                              \
    } while (false)
