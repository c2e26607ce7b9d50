/*
 * Switches the WGL context of the calling thread, keeps the pointers to the master and current
 * records, and tears contexts down. Activation runs through ActivateGraphicsContext to
 * MakeGraphicsContextCurrent, which changes the WGL binding and can drop the device's cached
 * state. The current pointer is plain bookkeeping: a switch does not move it, so whoever switches
 * sets it too. ReturnToMasterGraphicsContext shows the order needed to leave a context: finish,
 * switch to the master, destroy the old record.
 */
#include "Runtime/GfxDevice/OpenGL/GLContext.h"

#include <GL/gl.h>
#include <cinttypes>

#include "External/Win32/Window.h"
#include "Platform/Windows/PlatformServices/WinUtils.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"

namespace
{
GraphicsContext* g_MasterContext = nullptr;
GraphicsContext* g_CurrentContext = nullptr;
int g_MasterContextLevel = 0;

// For these renderers a switch leaves device state and bindings alone, and the device hook is
// given the context's key instead of its record.
bool IsGLESRenderer(int renderer) { return renderer == 8 || renderer == 11 || renderer == 17; }

// Ownership taken only when the caller is not the real device's thread.
class OffDeviceThreadOwnership
{
public:
    // The device is picked once, so the destructor releases the very object that was acquired.
    // Null covers both the device's own thread and no device at all.
    OffDeviceThreadOwnership() : m_Device(IsRealGfxDeviceThread() ? nullptr : GetRealGfxDevice())
    {
        if (m_Device != nullptr)
            m_Device->AcquireThreadOwnership();
    }
    ~OffDeviceThreadOwnership()
    {
        if (m_Device != nullptr)
            m_Device->ReleaseThreadOwnership();
    }
    // A copy would release the same ownership twice.
    OffDeviceThreadOwnership(const OffDeviceThreadOwnership&) = delete;
    OffDeviceThreadOwnership& operator=(const OffDeviceThreadOwnership&) = delete;

private:
    GfxDevice* m_Device;
};

GfxDeviceOpenGLHooks g_OpenGLHooks;
void (*g_GLContextFinishForTests)() = nullptr;

void GLContextFinish()
{
    if (g_GLContextFinishForTests != nullptr)
        g_GLContextFinishForTests();
    else
        glFinish();
}
} // namespace

const GfxDeviceOpenGLHooks& GetGfxDeviceOpenGLHooks() { return g_OpenGLHooks; }
void SetGfxDeviceOpenGLHooks(const GfxDeviceOpenGLHooks& hooks) { g_OpenGLHooks = hooks; }
void SetGLContextFinishForTests(void (*finish)()) { g_GLContextFinishForTests = finish; }

GraphicsContext* GetMasterGraphicsContext() { return g_MasterContext; }
void SetMasterGraphicsContext(GraphicsContext* context) { g_MasterContext = context; }
GraphicsContext* GetCurrentGraphicsContext() { return g_CurrentContext; }
void SetCurrentGraphicsContext(GraphicsContext* context) { g_CurrentContext = context; }
int GetMasterContextLevel() { return g_MasterContextLevel; }
void SetMasterContextLevel(int level) { g_MasterContextLevel = level; }

GLContextSet& GetGLContexts()
{
    // Held by pointer, so the set is not destroyed at exit and stays usable while other static
    // objects go.
    static GLContextSet* contexts = new GLContextSet;
    return *contexts;
}

GraphicsContext GetCurrentWGLContext()
{
    GraphicsContext context;
    context.hdc = wglGetCurrentDC();
    context.hglrc = wglGetCurrentContext();
    return context;
}

bool MakeGraphicsContextCurrent(GraphicsContext* context, uint32_t flags)
{
    bool result = true;
    GfxDevice* device = GetRealGfxDevice();
    bool gles = device != nullptr && IsGLESRenderer(device->GetRenderer());
    HDC dc = context != nullptr ? context->hdc : nullptr;
    HGLRC glContext = context != nullptr ? context->hglrc : nullptr;
    if (wglGetCurrentDC() != dc && wglGetCurrentContext() != glContext)
    {
        if (!wglMakeCurrent(dc, glContext))
        {
            printf_console("GLContext: failed to activate %" PRIxPTR ": %s\n", GraphicsContextKey(glContext),
                           winutils::ErrorCodeToMsg(static_cast<int>(GetLastError())).c_str());
            result = false;
        }
    }
    if (gles || device == nullptr)
        return result;
    // What the device has cached describes the former context, so it is dropped unless the caller
    // asks otherwise. This runs after a failed switch too.
    if ((flags & kGraphicsContextNoInvalidate) == 0)
        device->InvalidateState();
    if ((flags & kGraphicsContextNoResetBindings) == 0 && g_OpenGLHooks.resetBindings != nullptr)
        g_OpenGLHooks.resetBindings(*device);
    return result;
}

bool ActivateGraphicsContext(GraphicsContext* context, bool skipDeviceNotification, uint32_t flags)
{
    GfxDevice* device = GetRealGfxDevice();
    bool mainWithDevice = device != nullptr && Thread::CurrentThreadIsMainThread();
    // Ownership covers just the switch and is given back before the hook below runs. Off the main
    // thread neither the ownership nor the hook applies.
    if (mainWithDevice)
        device->AcquireThreadOwnership();
    bool result = MakeGraphicsContextCurrent(context, flags);
    if (mainWithDevice)
        device->ReleaseThreadOwnership();
    if (!skipDeviceNotification && mainWithDevice && g_OpenGLHooks.setActiveContext != nullptr)
    {
        // Renderer 0 gets the record and key 0, the GLES renderers get a null record and the key,
        // and other renderers are not told.
        int renderer = device->GetRenderer();
        if (renderer == 0)
            g_OpenGLHooks.setActiveContext(*device, context, 0);
        else if (IsGLESRenderer(renderer))
            g_OpenGLHooks.setActiveContext(*device, nullptr, context != nullptr ? GraphicsContextKey(context->hglrc) : 0);
    }
    return result;
}

bool ActivateMasterGraphicsContext()
{
    GraphicsContext* master = GetMasterGraphicsContext();
    if (master == nullptr || !master->IsValid())
    {
        // Activating nothing would drop whatever is current.
        VELKA_ERROR_RETURN("!ctx.IsValid()", false);
    }
    return ActivateGraphicsContext(master, false, 0);
}

void PresentGraphicsContext(GraphicsContext* context)
{
    OffDeviceThreadOwnership ownership;
    if (context != nullptr)
        SwapBuffers(context->hdc);
}

void DestroyGraphicsContext(GraphicsContext*& context)
{
    OffDeviceThreadOwnership ownership;
    if (context != nullptr && context == GetMasterGraphicsContext())
    {
        // Only DestroyMasterContext may take the master.
        VELKA_ERROR_RETURN_VOID("GetMasterGraphicsContext () == contextHandle");
    }
    if (context == nullptr)
        return;
    // Only the pointer moves; WGL is not switched here, which is why ReturnToMasterGraphicsContext
    // activates the master before it calls this.
    if (context == GetCurrentGraphicsContext())
        SetCurrentGraphicsContext(GetMasterGraphicsContext());
    // The set finds the record by its GL handle, so the entry is removed while the record still
    // exists.
    GetGLContexts().erase(*context);
    // The window may go next and its handle come back for another one.
    ForgetConfiguredWindow(context->hwnd);
    if (context->hglrc != nullptr)
        wglDeleteContext(context->hglrc);
    if (context->hdc != nullptr)
        ReleaseDC(context->hwnd, context->hdc);
    delete context;
    context = nullptr;
}

void ReturnToMasterGraphicsContext()
{
    OffDeviceThreadOwnership ownership;
    GraphicsContext* master = GetMasterGraphicsContext();
    GraphicsContext* current = GetCurrentGraphicsContext();
    if (current == master)
        return;
    if (current != nullptr)
    {
        // The wait applies to the context that is still current, so it has to come before the
        // switch.
        GLContextFinish();
        ActivateGraphicsContext(master, false, kGraphicsContextNoResetBindings);
        DestroyGraphicsContext(current);
    }
    // Destroying the old record has already moved the pointer; this covers the case where there
    // was no current record.
    SetCurrentGraphicsContext(master);
}

void DestroyMasterContext()
{
    GraphicsContext* master = GetMasterGraphicsContext();
    if (master == nullptr)
        return;
    OffDeviceThreadOwnership ownership;
    GetGLContexts().erase(*master);
    // The thread lets go of its context before the master is deleted.
    wglMakeCurrent(nullptr, nullptr);
    if (master->hglrc != nullptr)
        wglDeleteContext(master->hglrc);
    if (master->hdc != nullptr)
        ReleaseDC(master->hwnd, master->hdc);
    // The window goes after its device context has been released, since that release needs the
    // window handle.
    if (master->hwnd != nullptr)
        DestroyWindow(master->hwnd);
    UnregisterClassW(reinterpret_cast<LPCWSTR>(GetMasterWindowClassName()), nullptr);
    // The pointer would otherwise dangle once the record is freed.
    if (GetCurrentGraphicsContext() == master)
        SetCurrentGraphicsContext(nullptr);
    delete master;
    SetMasterGraphicsContext(nullptr);
}
