#include "Runtime/Network/WebRequest/WebRequestHandlers.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Network/WebRequest/VelkaWebRequest.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
template<class T, class... Args>
T* MakeHandler(Args&&... args)
{
    void* memory = VELKA_MALLOC_NULL(kMemWebRequest, sizeof(T));
    return memory != nullptr ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template<class T>
void FreeHandler(T* handler)
{
    handler->~T();
    VELKA_FREE(kMemWebRequest, handler);
}
} // namespace

void UploadHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        FreeHandler(this);
}

UploadHandlerRaw* UploadHandlerRaw::Create(const void* bytes, uint32_t length)
{
    UploadHandlerRaw* handler = MakeHandler<UploadHandlerRaw>();
    if (handler == nullptr || bytes == nullptr || length == 0)
        return handler;
    handler->m_Data = static_cast<uint8_t*>(VELKA_MALLOC_NULL(kMemWebRequest, length));
    if (handler->m_Data != nullptr)
    {
        std::memcpy(handler->m_Data, bytes, length);
        handler->m_Size = length;
    }
    return handler;
}

UploadHandlerRaw::~UploadHandlerRaw() { VELKA_FREE(kMemWebRequest, m_Data); }

int32_t UploadHandlerRaw::Read(void* buffer, size_t itemSize, size_t itemCount)
{
    if (m_Data == nullptr || m_Size == 0)
        return -1;
    if (m_Position >= m_Size)
        return 0;
    const size_t asked = itemSize * itemCount;
    const uint32_t n = uint32_t(std::min<size_t>(asked, m_Size - m_Position));
    std::memcpy(buffer, m_Data + m_Position, n);
    m_Position += n;
    return int32_t(n);
}

void DownloadHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        FreeHandler(this);
}

DownloadHandlerBuffer* DownloadHandlerBuffer::Create() { return MakeHandler<DownloadHandlerBuffer>(); }

DownloadHandlerBuffer::~DownloadHandlerBuffer() { VELKA_FREE(kMemWebRequest, m_Data); }

bool DownloadHandlerBuffer::Reserve(uint32_t capacity)
{
    if (capacity <= m_Capacity.load(std::memory_order_relaxed))
        return true;
    void* grown = realloc_internal(m_Data, capacity, 16, kMemWebRequest, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (grown == nullptr)
        return false;
    m_Data = static_cast<uint8_t*>(grown);
    m_Capacity.store(capacity, std::memory_order_relaxed);
    return true;
}

void DownloadHandlerBuffer::ReceiveContentLength(uint32_t length) { Reserve(std::min(length, kMaxReserve)); }

uint32_t DownloadHandlerBuffer::ReceiveData(const void* bytes, uint32_t length)
{
    const uint32_t size = m_Size.load(std::memory_order_relaxed);
    if (length > std::numeric_limits<uint32_t>::max() - size)
        return 0;
    const uint32_t capacity = m_Capacity.load(std::memory_order_relaxed);
    if (size + length > capacity)
    {
        const uint64_t grown = std::max<uint64_t>(uint64_t(size) + length, uint64_t(capacity) * 3 / 2);
        if (!Reserve(uint32_t(std::min<uint64_t>(grown, std::numeric_limits<uint32_t>::max()))))
            return 0;
    }
    std::memcpy(m_Data + size, bytes, length);
    m_Size.store(size + length, std::memory_order_release);
    AddReceivedBytes(length);
    return length;
}

float DownloadHandlerBuffer::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    const uint32_t capacity = GetContentLength();
    if (capacity == 0)
        return 0.5f;
    return float(GetDataSize()) / float(capacity);
}

DownloadHandlerTexture* DownloadHandlerTexture::Create(bool readable) { return MakeHandler<DownloadHandlerTexture>(!readable); }

DownloadHandlerTexture::~DownloadHandlerTexture()
{
    // Objects go on the main thread; a worker's last release leaves the
    // texture to the next pump.
    if (m_Texture != nullptr)
        RunOnMainThread([](void* texture) { static_cast<Texture2D*>(texture)->Release(); }, m_Texture);
}

void DownloadHandlerTexture::CompleteContent()
{
    if (m_Texture == nullptr && GetDataSize() != 0)
    {
        m_Texture = CreateTextureFromImageData(GetData(), GetDataSize(), m_MarkNonReadable);
        if (m_Texture != nullptr)
            m_Texture->Retain(); // the handler's reference
    }
    SetDone();
}
