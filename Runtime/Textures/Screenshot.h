#pragma once
// Screenshots asked for by scripts: a request is recorded, the player loop
// captures it once the frame's cameras have rendered (a plain read-back of
// the back buffer, or n x n jittered renders interleaved into one image for
// a super-size factor n of 2 or more), and one reused writer thread converts
// the picture to RGB24 and saves it as PNG. The file goes through a
// temporary file in the same folder renamed into place; a target that
// exists and is not a regular file is refused.
//
// Names: a relative one resolves in the engine's current folder at the
// request (the data folder in the player) and may not leave it, neither by
// ".." nor through a link; an absolute one is taken as asked. Inside the data
// folder a screenshot never goes into Managed, Mono, Plugins or Resources and
// replaces no existing file but a PNG picture (an earlier screenshot), so
// the player's own files (mainData, level and shared-asset files, the log,
// libraries) stay as they are. A name holding a NUL character is refused.
// Threading: every entry but the writer's runs on the main thread; the
// writer touches only its own job (image and path), the file system and
// the log. A new capture and WaitForScreenshotWriter join the previous
// writer first, so two never run at once.
// Ownership: the pending path is a C-heap copy; the captured image passes
// to the writer job, which frees it.
// Errors: "Failed to capture screen shot" when the read-back fails; "Failed
// to store screen shot \"<path>\": <reason>" for a refused name (at the
// request) and from the writer when the target is refused or encoding or
// writing fails.
#include <cstddef>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class Image;

// A camera of the render manager's on-screen list, as recorded before a
// super-sampled capture.
struct ScreenshotCamera
{
    int instanceID;
    RectT<float> normalizedViewport;
};

// What a super-sampled capture asks of the cameras and the render manager
// (the camera library fills it). Every entry null leaves the cameras alone
// and renders no extra tiles: each tile reads the back buffer as it stands.
struct ScreenshotHooks
{
    // The loaded cameras of the on-screen list, in rendering order.
    void (*collectOnScreenCameras)(dynamic_array<ScreenshotCamera>& out) = nullptr;
    // Resets a live camera's projection to the one its settings give and
    // answers it with the camera's pixel rectangle; false when it is gone.
    bool (*resetCameraProjection)(int instanceID, Matrix4x4f& projection, RectT<float>& pixelRect, bool& orthographic) = nullptr;
    void (*setCameraProjection)(int instanceID, const Matrix4x4f& projection) = nullptr;
    // After the last tile: the camera's viewport as recorded and its
    // projection as its settings give it; false when the camera is gone.
    bool (*setCameraNormalizedViewport)(int instanceID, const RectT<float>& viewport) = nullptr;
    // One frame's cameras, with the player-loop callbacks around them.
    void (*renderCameras)() = nullptr;
};

inline constexpr HookEntry kScreenshotHookEntries[] = {
    VELKA_HOOK(ScreenshotHooks, collectOnScreenCameras), VELKA_HOOK(ScreenshotHooks, resetCameraProjection),
    VELKA_HOOK(ScreenshotHooks, setCameraProjection),    VELKA_HOOK(ScreenshotHooks, setCameraNormalizedViewport),
    VELKA_HOOK(ScreenshotHooks, renderCameras),
};
static_assert(HookEntriesCoverTable(kScreenshotHookEntries, sizeof(ScreenshotHooks)));

const ScreenshotHooks& GetScreenshotHooks();
void SetScreenshotHooks(const ScreenshotHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(ScreenshotHooks, GetScreenshotHooks, SetScreenshotHooks);

// Replaces any pending request: the path made absolute, the factor clamped to
// 0..16. A refused name logs its error and leaves nothing pending.
void RequestScreenshot(const char* fileName, int superSize);
// The same for a name of length bytes, which may hold a NUL (refused).
void RequestScreenshot(const char* fileName, size_t length, int superSize);
// True while a request waits for the end of the frame.
bool IsScreenshotPending();
// The player loop's step after rendering: captures a pending request and
// hands it to the writer.
void UpdateCaptureScreenshot();
// The screen-sized RGBA32 picture of the frame (n x n times larger for a
// factor n of 2 or more); null when the plain read-back fails. The caller
// owns it: VELKA_DELETE(image, kMemNewDelete).
Image* CaptureScreenshotImage(int superSize);
// Joins the writer; the engine's clean-up calls it so a capture of the last
// frame is still written.
void WaitForScreenshotWriter();
// The writer's save: RGB24 PNG through a temporary file in the target's
// folder renamed over the target. False (nothing replaced, reason set) when
// the target's real folder is not within confineTo (unless that is empty),
// the data folder's rules refuse it (dataFolder empty: none), it exists and
// is not a regular file, or the write fails.
bool StoreScreenshot(const Image& rgb24, const char* path, const char* confineTo, const char* dataFolder, VelkaStr& reason);
