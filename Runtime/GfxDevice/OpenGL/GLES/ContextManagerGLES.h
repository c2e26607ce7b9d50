#pragma once
// Per-context records of the GLES/core device: GL framebuffers and vertex
// arrays are not shared between contexts, so each context gets its own
// framebuffer record and default vertex array, made on its first activation.
// Textures and buffers are shared and stay with ApiGLES's callers. Key 1
// stands for the master context (the first one ever activated).
//
// Destruction deletes the current context's default vertex array only: the
// other contexts' arrays go when their contexts are destroyed.
//
// Threading: main thread only. Ownership: the table owns its records; the
// caller makes the GL context current before activating its key. Errors:
// none reported.
#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/FrameBufferGLES.h"

class ContextManagerGLES
{
public:
    ContextManagerGLES() = default;
    ~ContextManagerGLES();
    ContextManagerGLES(const ContextManagerGLES&) = delete;
    ContextManagerGLES& operator=(const ContextManagerGLES&) = delete;

    static constexpr uintptr_t kMasterKey = 1;

    FrameBufferGLES* Activate(ApiGLES& api, uintptr_t key);
    GLuint GetCurrentVertexArray() const { return m_Current ? m_Current->defaultVertexArray : 0; }
    void ReleaseAll(ApiGLES& api);

    FrameBufferGLES* GetCurrent() const { return m_Current; }
    FrameBufferGLES* GetMaster() const { return m_Master; }
    uintptr_t GetCurrentKey() const { return m_CurrentKey; }
    uintptr_t GetMasterKey() const { return m_MasterKey; }
    size_t GetRecordCount() const { return m_Records.size(); }

private:
    std::map<uintptr_t, FrameBufferGLES*> m_Records;
    uintptr_t m_CurrentKey = 0;
    FrameBufferGLES* m_Current = nullptr;
    uintptr_t m_MasterKey = 0;
    FrameBufferGLES* m_Master = nullptr;
};
