/*
 * Keeps one record per context key and switches the current record when a context is activated.
 * The first record created also becomes the master, which the reserved key then reaches. Releasing
 * resets the records but leaves them in the table, so a later activation finds them again.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/ContextManagerGLES.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

ContextManagerGLES::~ContextManagerGLES()
{
    // Vertex-array names belong to their own context: only the current
    // context's can be deleted here (the same number in the current context
    // may name another array); the others go with their contexts.
    if (m_Current != nullptr && m_Current->defaultVertexArray != 0 && gCurrentApiGLES && gCurrentApiGLES->Caps().hasVertexArrayObject)
        gCurrentApiGLES->DeleteVertexArray(m_Current->defaultVertexArray);
    for (auto& entry : m_Records)
        VELKA_DELETE(entry.second, kMemGfxDevice);
    m_Records.clear();
}

FrameBufferGLES* ContextManagerGLES::Activate(ApiGLES& api, uintptr_t key)
{
    if (key == kMasterKey && !m_Records.empty())
    {
        // The real key is stored, not the alias: if the first activation used key 80, activating
        // key 1 leaves m_CurrentKey at 80. With an empty table, key 1 is treated as an ordinary
        // key instead.
        m_CurrentKey = m_MasterKey;
        m_Current = m_Master;
    }
    else if (key != m_CurrentKey || !m_Current)
    {
        auto found = m_Records.find(key);
        if (found != m_Records.end())
        {
            m_Current = found->second;
        }
        else
        {
            FrameBufferGLES* record = VELKA_NEW(FrameBufferGLES, kMemGfxDevice)();
            // Whatever framebuffer is bound at this moment is recorded as the window's, so the
            // first activation of a key must come before another framebuffer is bound.
            record->windowFramebuffer = static_cast<GLuint>(api.GetInteger(GL_FRAMEBUFFER_BINDING));
            if (api.Caps().hasVertexArrayObject)
                record->defaultVertexArray = api.CreateVertexArray();
            const bool first = m_Records.empty();
            m_Records.emplace(key, record);
            m_Current = record;
            if (first)
            {
                m_MasterKey = key;
                m_Master = record;
            }
        }
        m_CurrentKey = key;
    }
    // Reached on every path, even when the key was already current.
    api.Invalidate(this);
    return m_Current;
}

void ContextManagerGLES::ReleaseAll(ApiGLES& api)
{
    for (auto& entry : m_Records)
    {
        entry.second->Reset(api);
        api.BindVertexArray(entry.second->defaultVertexArray);
    }
    m_Current = nullptr;
    m_CurrentKey = 0;
}
