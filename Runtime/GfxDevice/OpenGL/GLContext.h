#pragma once
// GL context records: the WGL layer's handles of one context (device
// context, GL context, window), the process-wide master and current record,
// the master's level, the set of live records, and the operations that make
// a record current, present it and destroy it. Used by both OpenGL devices
// and by the platform code that makes the contexts (WGLContext.h).
//
// Threading: main thread only. Switches bracket themselves with the real
// device's thread ownership on the main thread; presents and destructions
// take it when the caller is not the real device's thread.
// Ownership: a record belongs to whoever made it; DestroyGraphicsContext and
// DestroyMasterContext free it. Errors: a failed switch prints a line and
// answers false; a failed swap is ignored.
#include <cstdint>
#include <set>

#include "External/WGL/WGL.h"

class GfxDevice;

struct GraphicsContext
{
    HDC hdc = nullptr;
    HGLRC hglrc = nullptr;
    HWND hwnd = nullptr;

    bool IsValid() const { return hglrc != nullptr; }
};

// Handles are pointers here: every key and comparison is pointer-wide.
inline uintptr_t GraphicsContextKey(HGLRC context) { return reinterpret_cast<uintptr_t>(context); }
struct GraphicsContextHandleLess
{
    bool operator()(const GraphicsContext& a, const GraphicsContext& b) const
    {
        return GraphicsContextKey(a.hglrc) < GraphicsContextKey(b.hglrc);
    }
};
typedef std::set<GraphicsContext, GraphicsContextHandleLess> GLContextSet;

// Bits of MakeGraphicsContextCurrent's flags.
enum GraphicsContextFlags : uint32_t
{
    kGraphicsContextNoInvalidate = 1u << 0,
    kGraphicsContextNoResetBindings = 1u << 1,
    kGraphicsContextPureSwitch = 7u,
};

GraphicsContext* GetMasterGraphicsContext();
void SetMasterGraphicsContext(GraphicsContext* context);
GraphicsContext* GetCurrentGraphicsContext();
void SetCurrentGraphicsContext(GraphicsContext* context);
int GetMasterContextLevel();
void SetMasterContextLevel(int level);
// Ordered by GL context handle.
GLContextSet& GetGLContexts();
// The WGL layer's current device and GL context, no window.
GraphicsContext GetCurrentWGLContext();

bool MakeGraphicsContextCurrent(GraphicsContext* context, uint32_t flags);
bool ActivateGraphicsContext(GraphicsContext* context, bool skipDeviceNotification, uint32_t flags);
bool ActivateMasterGraphicsContext();
void PresentGraphicsContext(GraphicsContext* context);
// The master is refused (reported, left intact); anything else is deleted,
// released and freed, and the reference cleared.
void DestroyGraphicsContext(GraphicsContext*& context);
void ReturnToMasterGraphicsContext();
// Deletes the master, its device context and hidden window, and unregisters
// the hidden window's class.
void DestroyMasterContext();

// ReturnToMasterGraphicsContext's wait for the GPU: glFinish, or the
// given function (null puts glFinish back).
void SetGLContextFinishForTests(void (*finish)());
