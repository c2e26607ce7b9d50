#pragma once
// The common base of every back end's vertex and index buffers. Buffers are
// created and deleted through the device, which keeps every live one in a
// list so that a device reset can mark the ones whose memory it discards.
// Threading: the thread that owns the device.
#include <cstdint>

enum GfxBufferMode : int32_t
{
    kGfxBufferModeStatic = 0,
    kGfxBufferModeDynamic = 1,   // rewritten whole
    kGfxBufferModeStreaming = 2, // appended to, restarted at offset 0
    kGfxBufferModeStreamOut = 3, // static, usable as a stream-output or random-write target
};

class GfxBuffer
{
public:
    virtual ~GfxBuffer() {} // does not unlink: the device's delete does
    // The contents are gone and must be uploaded again.
    virtual bool IsLost() const { return false; }
    virtual void MarkLost() {}

    bool IsInList() const { return m_Head != nullptr; }

    GfxBuffer* m_Prev = nullptr;
    GfxBuffer* m_Next = nullptr;
    GfxBuffer** m_Head = nullptr; // the list the buffer is in, null when in none
    int32_t m_Mode = kGfxBufferModeStatic;
    int32_t m_Usage = 0;
    int32_t m_Size = 0;
};

class VertexBuffer : public GfxBuffer
{
};

class IndexBuffer : public GfxBuffer
{
};
