#pragma once
// The full-screen display modes of the windowed player, grouped by size and
// sorted, and the choices made from them: the refresh rate of a group, the
// group nearest a requested size, and the viewport of a picture scaled into
// a full-screen window. The modes come from a source (XRandR with the X11
// back end; none when headless, which leaves the desktop's one size).
//
// Threading: main thread. Errors: bad sizes from the source are skipped;
// out-of-range indices answer 0 or -1 as documented.
#include <vector>

class PlayerSettings;

struct DisplayModeVariant
{
    int refreshRate = 0;
    int bitsPerPixel = 0;
};

// One distinct size; variants may repeat.
struct DisplayModeGroup
{
    int width = 0;
    int height = 0;
    std::vector<DisplayModeVariant> variants;
};
typedef std::vector<DisplayModeGroup> DisplayModeGroups;

// One mode as a source reports it; refresh 0 when unknown.
struct DisplayModeRecord
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;
    int bitsPerPixel = 0;
};

class IDisplayModeSource
{
public:
    virtual ~IDisplayModeSource() = default;
    virtual std::vector<DisplayModeRecord> EnumerateModes() = 0;
    virtual DisplayModeRecord GetDesktopMode() = 0;
    // left, top, width, height of all monitors together.
    virtual void GetVirtualScreen(int& left, int& top, int& width, int& height) = 0;
};

// XRandR's modes of the primary output, its current mode, the root window.
class X11DisplayModeSource : public IDisplayModeSource
{
public:
    std::vector<DisplayModeRecord> EnumerateModes() override;
    DisplayModeRecord GetDesktopMode() override;
    void GetVirtualScreen(int& left, int& top, int& width, int& height) override;
};

// No modes; the desktop and the virtual screen are the given size at 60 Hz.
class HeadlessDisplayModeSource : public IDisplayModeSource
{
public:
    HeadlessDisplayModeSource(int width, int height) : m_Width(width), m_Height(height) {}
    std::vector<DisplayModeRecord> EnumerateModes() override { return {}; }
    DisplayModeRecord GetDesktopMode() override { return {m_Width, m_Height, 60, 32}; }
    void GetVirtualScreen(int& left, int& top, int& width, int& height) override;

private:
    int m_Width;
    int m_Height;
};

// The group of exactly that size; else -1 when the settings exist and
// reject its aspect ratio; else a new empty group.
int FindOrAddModeGroup(DisplayModeGroups& groups, int width, int height, const PlayerSettings* settings);
// Landscape and square before portrait; then width, then height.
void SortDisplayModeGroups(DisplayModeGroups& groups);
// Modes wider than 511, taller than 383 and deeper than 14 bits, grouped;
// an empty result becomes one group of the desktop size; then sorted.
DisplayModeGroups BuildDisplayModeGroups(const std::vector<DisplayModeRecord>& modes, const DisplayModeRecord& desktop,
                                         const PlayerSettings* settings);
// Only rates present with every depth of the group, the nearest to the
// preferred one (0: the desktop's), the lower on a tie; 0 for a bad index
// or no such rate.
int ChooseRefreshRate(const DisplayModeGroups& groups, int index, int preferred, int desktopRefreshRate);
// -1 for no groups; |dw| + |dh|, x8 for a group larger than the desktop in
// full screen, +1048576 windowed unless strictly smaller than the desktop,
// x16 for portrait last; the first lowest cost wins.
int FindBestModeIndex(const DisplayModeGroups& groups, int width, int height, bool fullScreen, int desktopWidth, int desktopHeight);

// A picture of width x height shown on a monitor of monitorWidth x
// monitorHeight: letterboxed or pillarboxed, centred in whole pixels.
struct ScaledViewport
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};
ScaledViewport ComputeFullScreenViewport(int monitorWidth, int monitorHeight, int width, int height);
