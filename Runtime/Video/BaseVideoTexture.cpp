/*
 * Holds the CPU pixel buffer and device texture behind a video texture, and drives the live video
 * textures as a group. InitVideoMemory allocates the buffer and creates the texture from it; later
 * a subclass writes new pixels into the buffer and UploadTextureData sends them on. The
 * constructor enters the object in one shared list, which the static functions walk and which
 * MainThreadCleanup or the destructor takes it out of again. m_DidUpdateThisFrame carries the
 * result of an upload until the next UpdateVideoTextures.
 */
#include "Runtime/Video/BaseVideoTexture.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Video/MoviePlayback.h"

IMPLEMENT_REGISTER_CLASS(BaseVideoTexture)

namespace
{
std::vector<BaseVideoTexture*>& VideoTextures()
{
    // Built on first use, so it exists before the first constructor adds to it, whatever the order
    // of static initialisation.
    static std::vector<BaseVideoTexture*> list;
    return list;
}

// A power of two has a single bit set, which x - 1 clears: 64 & 63 is 0, but 48 & 47 is 32. Zero
// and negative sizes give false.
bool IsPowerOfTwo(int x) { return x > 0 && (x & (x - 1)) == 0; }

// Walks by index: a texture's step may stop or release others.
template<class Step>
void ForEachVideoTexture(Step step)
{
    std::vector<BaseVideoTexture*>& list = VideoTextures();
    for (size_t i = 0; i < list.size(); ++i)
        step(*list[i]);
}
} // namespace

BaseVideoTexture::BaseVideoTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode)
{
    // The conversion tables are shared by the whole process, so the first video texture builds
    // them and later ones skip the work.
    static bool tablesBuilt = false;
    if (!tablesBuilt)
    {
        MoviePlayback::InitYUVTables();
        tablesBuilt = true;
    }
    VideoTextures().push_back(this);
    m_Listed = true;
}

BaseVideoTexture::~BaseVideoTexture()
{
    ReleaseVideoMemory();
    // MainThreadCleanup has already taken the object off the list when it ran; this covers an
    // object destroyed without it.
    if (m_Listed)
    {
        std::vector<BaseVideoTexture*>& list = VideoTextures();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void BaseVideoTexture::MainThreadCleanup()
{
    // The device can be gone already at shutdown, and then there is no texture to delete.
    if (IsGfxDeviceCreated())
        GetGfxDevice().DeleteTexture(m_TexID);
    std::vector<BaseVideoTexture*>& list = VideoTextures();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    m_Listed = false;
    Super::MainThreadCleanup();
}

TextureColorSpace BaseVideoTexture::VideoColorSpace() const { return GetActiveColorSpace() == 1 ? m_ColorSpace : kTexColorSpaceLinear; }

void BaseVideoTexture::CreateDeviceTexture(const uint32_t* pixels)
{
    GfxDevice& device = GetGfxDevice();
    const TextureColorSpace colorSpace = VideoColorSpace();
    device.DeleteTexture(m_TexID);
    device.UploadTexture2D(m_TexID, kTexDim2D, reinterpret_cast<const uint8_t*>(pixels), m_Width * m_Height * 4, m_Width, m_Height,
                           GetBufferTextureFormat(colorSpace), 1, 3, kTexUsageNone, colorSpace);
    InsertTextureID(m_TexID, this);
}

void BaseVideoTexture::ApplyVideoTextureSettings()
{
    GetGfxDevice().SetTextureParams(m_TexID, kTexDim2D, kTexFilterBilinear, kTexWrapClamp, 1, 0.0f, false, VideoColorSpace());
}

void BaseVideoTexture::InitVideoMemory(int width, int height)
{
    if ((!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) && gGraphicsCaps.npotTextures == 0)
        WarningStringObject("Warning! Video texture requires non-power-of-two-textures support in hardware.", GetInstanceID());
    m_Width = width;
    m_Height = height;
    if (m_UseImageBuffer)
    {
        if (height == INT_MAX)
            VELKA_ERROR_OBJECT_RETURN("integer overflow in addition", GetInstanceID(), );
        // The spare row in front of the image is part of the allocation.
        const uint64_t pixels = uint64_t(uint32_t(width)) * uint64_t(uint32_t(height) + 1u);
        // A negative size turns into a huge unsigned one above, and is refused here before
        // anything is allocated. The pixel count is tested first, so that the multiplication by 4
        // cannot wrap.
        if (width < 0 || height < 0 || pixels > UINT32_MAX || pixels * 4 > UINT32_MAX)
            VELKA_ERROR_OBJECT_RETURN("integer overflow in multiplication", GetInstanceID(), );
        ReleaseVideoMemory();
        uint32_t* block = static_cast<uint32_t*>(VELKA_MALLOC(GetMemoryLabel(), size_t(pixels) * 4));
        // The image starts one row into the block: 16 x 16 takes 16 * 17 = 272 pixels, with the
        // image at pixel 16.
        m_ImageBuffer = block + width;
        // Opaque black: the low byte is alpha, which the YUV conversion later keeps as it finds
        // it.
        std::fill(m_ImageBuffer, m_ImageBuffer + size_t(width) * size_t(height), 0x000000FFu);
        CreateDeviceTexture(m_ImageBuffer);
        m_DidUpdateThisFrame = true;
    }
    ApplyVideoTextureSettings();
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    if (m_ImageBuffer != nullptr)
        VELKA_FREE(GetMemoryLabel(), m_ImageBuffer - m_Width);
    m_ImageBuffer = nullptr;
}

void BaseVideoTexture::UploadTextureData()
{
    if (m_ImageBuffer == nullptr)
    {
        // A texture that works without an image buffer counts as updated; one whose buffer is
        // absent does not.
        m_DidUpdateThisFrame = !m_UseImageBuffer;
        return;
    }
    GetGfxDevice().UploadTextureSubData2D(m_TexID, reinterpret_cast<const uint8_t*>(m_ImageBuffer), m_Width * m_Height * 4, 0, 0, 0,
                                          m_Width, m_Height, GetBufferTextureFormat(VideoColorSpace()), VideoColorSpace());
    m_DidUpdateThisFrame = true;
}

bool BaseVideoTexture::ExtractImage(ImageReference& image, int) const
{
    if (m_ImageBuffer == nullptr)
        return false;
    const ImageReference source(m_Width, m_Height, m_Width * 4, kTexFormatARGB32, m_ImageBuffer);
    image.BlitImage(source);
    return true;
}

void BaseVideoTexture::StopVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& t) {
        t.Stop();
        t.UnloadFromGfxDevice(false);
        t.UploadToGfxDevice();
    });
}

void BaseVideoTexture::UpdateVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& t) {
        // Cleared before Update, so that an upload made there can set it again; a paused texture
        // reports no update.
        t.m_DidUpdateThisFrame = false;
        if (t.IsPlaying())
            t.Update();
    });
}

void BaseVideoTexture::PauseVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& t) { t.Pause(); });
}

void BaseVideoTexture::SpareHookAVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& t) { t.SpareHookA(); });
}

void BaseVideoTexture::SpareHookBVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& t) { t.SpareHookB(); });
}

int BaseVideoTexture::CountVideoTextures() { return int(VideoTextures().size()); }
