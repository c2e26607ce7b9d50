#pragma once
// Binding render targets that scripts name by ScriptingRenderBuffer values:
// up to 8 colour buffers, a depth buffer, a mip level, a cube face and the
// load and store actions of each, built into one GfxRenderTargetSetup and
// bound through RenderTexture::SetActive.
// Threading: main thread only.
// Errors: an array longer than 8 is cut to 8; a buffer whose render texture
// no longer exists, or a surface its texture does not own, binds as a null
// entry; a missing first texture binds the back buffer.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class RenderTexture;

// What scripts pass by value for one buffer: the owning render texture's
// instance ID (0 for the back buffer) and its surface.
struct ScriptingRenderBuffer
{
    int32_t m_RenderTextureInstanceID;
    RenderSurfaceBase* m_BufferPtr;
};

// Fills setup; the low byte of each action element is used.
void BuildRenderTargetSetup(GfxRenderTargetSetup& setup, int colorCount, const RenderSurfaceHandle* colorBuffers,
                            RenderSurfaceHandle depthBuffer, int mipLevel, int cubeFace, const uint32_t* colorLoadActions,
                            const uint32_t* colorStoreActions, uint32_t depthLoadAction, uint32_t depthStoreAction);
// Each buffer's render texture by instance ID (null for 0 or one that cannot
// be found); entries from count up to 8 are null.
void GetRenderBufferTextures(RenderTexture* out[kMaxSupportedRenderTargets], const ScriptingRenderBuffer* buffers, int count);

// The buffer's surface if it is still what it claims to be (a surface of the
// render texture with its instance ID, or with ID 0 one of the device's
// back-buffer surfaces), else a null handle.
RenderSurfaceHandle ValidatedRenderBufferSurface(const ScriptingRenderBuffer& buffer);

void SetRTFullSetup(const ScriptingRenderBuffer& colorBuffer, const ScriptingRenderBuffer& depthBuffer, int mipLevel, int cubeFace,
                    uint32_t colorLoadAction, uint32_t colorStoreAction, uint32_t depthLoadAction, uint32_t depthStoreAction);
// With the surfaces' pending actions, which are reset.
void SetRTSimple(const ScriptingRenderBuffer& colorBuffer, const ScriptingRenderBuffer& depthBuffer, int mipLevel, int cubeFace);
void SetMRTFullSetup(const ScriptingRenderBuffer* colorBuffers, int count, const ScriptingRenderBuffer& depthBuffer, int mipLevel,
                     int cubeFace, const uint32_t* colorLoadActions, const uint32_t* colorStoreActions, uint32_t depthLoadAction,
                     uint32_t depthStoreAction);
void SetMRTSimple(const ScriptingRenderBuffer* colorBuffers, int count, const ScriptingRenderBuffer& depthBuffer, int mipLevel,
                  int cubeFace);
