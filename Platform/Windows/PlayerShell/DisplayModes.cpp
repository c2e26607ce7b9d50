/*
 * Turns a raw list of display modes into sorted groups of one size each, and makes choices from
 * them. A source supplies the modes, the desktop mode and the virtual screen, either from X11 or
 * as fixed headless values. The choosing functions only read the groups, and the indices they take
 * or return refer to the current order, so sorting or rebuilding the list makes older indices
 * stale. The viewport calculation stands apart and needs only sizes.
 */
#include "Platform/Windows/PlayerShell/DisplayModes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "External/Win32/X11Backend.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"

std::vector<DisplayModeRecord> X11DisplayModeSource::EnumerateModes()
{
    std::vector<DisplayModeRecord> out;
    for (const Win32X11DisplayMode& mode : Win32X11DisplayModes())
        out.push_back({mode.width, mode.height, mode.refreshRate, mode.bitsPerPixel});
    return out;
}

DisplayModeRecord X11DisplayModeSource::GetDesktopMode()
{
    Win32X11DisplayMode mode{};
    // A failed query gives an all-zero record, not an error.
    if (!Win32X11DesktopMode(mode))
        return {};
    return {mode.width, mode.height, mode.refreshRate, mode.bitsPerPixel};
}

void X11DisplayModeSource::GetVirtualScreen(int& left, int& top, int& width, int& height)
{
    if (!Win32X11VirtualScreen(left, top, width, height))
        left = top = width = height = 0;
}

void HeadlessDisplayModeSource::GetVirtualScreen(int& left, int& top, int& width, int& height)
{
    left = 0;
    top = 0;
    width = m_Width;
    height = m_Height;
}

int FindOrAddModeGroup(DisplayModeGroups& groups, int width, int height, const PlayerSettings* settings)
{
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].width == width && groups[i].height == height)
            return static_cast<int>(i);
    // Only a new size is tested, because a size already in the list passed when it was added.
    if (settings != nullptr && !settings->IsSupportedAspectRatio(width, height))
        return -1;
    groups.push_back({width, height, {}});
    return static_cast<int>(groups.size()) - 1;
}

void SortDisplayModeGroups(DisplayModeGroups& groups)
{
    // A square size counts as landscape. For example, 1080x1920, 1920x1080 and 1280x720 end up as
    // 1280x720, 1920x1080, 1080x1920.
    std::stable_sort(groups.begin(), groups.end(), [](const DisplayModeGroup& a, const DisplayModeGroup& b) {
        const bool portraitA = a.height > a.width;
        const bool portraitB = b.height > b.width;
        if (portraitA != portraitB)
            return !portraitA;
        if (a.width != b.width)
            return a.width < b.width;
        return a.height < b.height;
    });
}

// The desktop group used when nothing passes skips both the size filter and the aspect ratio test,
// so the result has at least one group, and each group has at least one variant.
DisplayModeGroups BuildDisplayModeGroups(const std::vector<DisplayModeRecord>& modes, const DisplayModeRecord& desktop,
                                         const PlayerSettings* settings)
{
    DisplayModeGroups groups;
    for (const DisplayModeRecord& mode : modes)
    {
        if (mode.width <= 511 || mode.height <= 383 || mode.bitsPerPixel <= 14)
            continue;
        const int index = FindOrAddModeGroup(groups, mode.width, mode.height, settings);
        if (index != -1)
            groups[static_cast<size_t>(index)].variants.push_back({mode.refreshRate, mode.bitsPerPixel});
    }
    // Never an empty list: the desktop is always a mode.
    if (groups.empty())
        groups.push_back({desktop.width, desktop.height, {{desktop.refreshRate, desktop.bitsPerPixel}}});
    SortDisplayModeGroups(groups);
    return groups;
}

int ChooseRefreshRate(const DisplayModeGroups& groups, int index, int preferred, int desktopRefreshRate)
{
    if (index < 0 || index >= static_cast<int>(groups.size()))
        return 0;
    const DisplayModeGroup& group = groups[static_cast<size_t>(index)];
    // A rate qualifies only if its depths equal the whole group's. With 60 Hz at 16 and 32 bits
    // and 75 Hz at 32 bits only, 75 is dropped and 60 is returned even when 75 was preferred.
    std::set<int> depths;
    std::map<int, std::set<int>> depthsByRate;
    for (const DisplayModeVariant& variant : group.variants)
    {
        depths.insert(variant.bitsPerPixel);
        depthsByRate[variant.refreshRate].insert(variant.bitsPerPixel);
    }
    if (preferred == 0)
        preferred = desktopRefreshRate;
    int best = 0;
    long long bestDistance = -1;
    for (const auto& [rate, rateDepths] : depthsByRate)
    {
        if (rateDepths != depths)
            continue;
        const long long distance = std::llabs(static_cast<long long>(preferred) - rate);
        // Ascending rates: a tie keeps the lower one found first.
        if (bestDistance < 0 || distance < bestDistance)
        {
            best = rate;
            bestDistance = distance;
        }
    }
    return best;
}

int FindBestModeIndex(const DisplayModeGroups& groups, int width, int height, bool fullScreen, int desktopWidth, int desktopHeight)
{
    int best = -1;
    long long bestCost = 0;
    for (size_t i = 0; i < groups.size(); ++i)
    {
        const DisplayModeGroup& group = groups[i];
        long long cost =
            std::llabs(static_cast<long long>(width) - group.width) + std::llabs(static_cast<long long>(height) - group.height);
        // A factor leaves a cost of 0 at 0, so in full screen an exact match wins even if it is
        // portrait or larger than the desktop.
        if (fullScreen && (group.width > desktopWidth || group.height > desktopHeight))
            cost *= 8;
        // Keeps a window from filling the desktop: asking for 1920x1080 on a 1920x1080 desktop
        // costs 1048576 for the exact size but 320 + 180 = 500 for 1600x900, which wins.
        if (!fullScreen && !(group.width < desktopWidth && group.height < desktopHeight))
            cost += 1048576;
        if (group.height > group.width)
            cost *= 16;
        if (best < 0 || cost < bestCost)
        {
            best = static_cast<int>(i);
            bestCost = cost;
        }
    }
    return best;
}

ScaledViewport ComputeFullScreenViewport(int monitorWidth, int monitorHeight, int width, int height)
{
    ScaledViewport viewport;
    viewport.width = monitorWidth;
    viewport.height = monitorHeight;
    // Guards the divisions below; a bad size gets the whole monitor at scale 1.
    if (monitorWidth <= 0 || monitorHeight <= 0 || width <= 0 || height <= 0)
        return viewport;
    // Below 1 the monitor is narrower in shape than the picture, so bars go above and below. A
    // 1280x720 picture on 1920x1200 gives t = 0.9, a height of 1080, y = 60 and both scales about
    // 0.667.
    const float t = (float(monitorWidth) / float(monitorHeight)) / (float(width) / float(height));
    if (t < 1.0f)
    {
        const int pictureHeight = static_cast<int>(std::floor(float(monitorHeight) * t + 0.5f));
        viewport.y = (monitorHeight - pictureHeight) / 2;
        // Taken from y so that both bars are equal: a 1001 pixel picture on 1080 gives y = 39 and
        // a height of 1002.
        viewport.height = monitorHeight - 2 * viewport.y;
    }
    else if (t > 1.0f)
    {
        const int pictureWidth = static_cast<int>(std::floor(float(monitorWidth) / t + 0.5f));
        viewport.x = (monitorWidth - pictureWidth) / 2;
        viewport.width = monitorWidth - 2 * viewport.x;
    }
    // Picture pixels per window pixel, so multiplying an offset inside the viewport by these gives
    // a picture position.
    viewport.scaleX = float(width) / float(viewport.width);
    viewport.scaleY = float(height) / float(viewport.height);
    return viewport;
}
