#pragma once
// The serialized form of Texture2D, shared with Cubemap (which transfers the
// same fields first). Included by the two classes' sources only.
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/BaseClasses/ObjectMessageName.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Textures/Texture2D.h"

// Empty when the stored sizes, format and data length agree, else what was
// expected and what was found.
VelkaStr CheckStoredTexture2DData(int width, int height, int format, int mipCount, int imageSize, int imageCount, unsigned dataSize);

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    int width = m_TexData != nullptr ? m_Width : 0;
    int height = m_TexData != nullptr ? m_Height : 0;
    int imageSize = m_TexData != nullptr ? m_TexData->GetImageSize() : 0;
    int format = m_TexData != nullptr ? int(m_TexData->GetFormat()) : 0;
    int mipCount = m_TexData != nullptr ? m_MipCount : 1;
    int imageCount = m_TexData != nullptr ? m_TexData->GetImageCount() : 0;
    int dimension = int(m_TextureDimension);
    int usage = int(m_UsageMode);
    int space = int(m_ColorSpace);

    transfer.Transfer(width, "m_Width", TransferMetaFlags(kTexture2DSizeMetaFlags));
    transfer.Transfer(height, "m_Height", TransferMetaFlags(kTexture2DSizeMetaFlags));
    transfer.Transfer(imageSize, "m_CompleteImageSize", TransferMetaFlags(kTexture2DSizeMetaFlags));
    transfer.Transfer(format, "m_TextureFormat", TransferMetaFlags(kTexture2DFormatMetaFlags));
    if (transfer.IsOldVersion(1))
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        mipMap = StoredBoolValue(mipMap) && IsValidTextureFormat(format) && width >= 0 && height >= 0;
        mipCount = mipMap ? CalculateMipMapCount3D(GetNextAllowedTextureSize(width, true, TextureFormat(format)),
                                                   GetNextAllowedTextureSize(height, true, TextureFormat(format)), 1)
                          : 1;
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", TransferMetaFlags(kTexture2DSizeMetaFlags));
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", TransferMetaFlags(kTexture2DSizeMetaFlags));
    if (transfer.IsReading())
    {
        m_IsReadable = StoredBoolValue(m_IsReadable);
        m_ReadAllowed = StoredBoolValue(m_ReadAllowed);
    }
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", TransferMetaFlags(kTexture2DSizeMetaFlags));
    transfer.Transfer(dimension, "m_TextureDimension", TransferMetaFlags(kTexture2DFormatMetaFlags));
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(usage, "m_LightmapFormat");
    transfer.Transfer(space, "m_ColorSpace");

    unsigned dataSize = m_TexData != nullptr ? unsigned(size_t(imageSize) * size_t(imageCount)) : 0;
    transfer.TransferTypeless(&dataSize, "image data", TransferMetaFlags(kHideInEditorMask));
    if (!transfer.IsReading())
    {
        uint8_t* bytes = m_TexData != nullptr ? m_TexData->GetData() : nullptr;
        if (bytes != nullptr && transfer.ConvertEndianess() && dataSize != 0)
        {
            // The stored words are in the stream's order.
            uint8_t* swapped = static_cast<uint8_t*>(VELKA_MALLOC(kMemTempAlloc, dataSize));
            std::memcpy(swapped, bytes, dataSize);
            SwapTextureDataEndianness(swapped, dataSize, m_TexData->GetFormat());
            transfer.TransferTypelessData(dataSize, swapped);
            VELKA_FREE(kMemTempAlloc, swapped);
        }
        else
            transfer.TransferTypelessData(dataSize, bytes);
        return;
    }

    if (!m_ReadAllowed)
        s_ScreenReadAllowed = false;
    m_TextureDimension = TextureDimension(dimension);
    m_UsageMode = TextureUsageMode(usage);
    m_ColorSpace = TextureColorSpace(space);
    DestroyTexture();
    // Sizes come from the file: anything inconsistent leaves the texture
    // without data instead of reading past what was allocated.
    const VelkaStr mismatch = CheckStoredTexture2DData(width, height, format, mipCount, imageSize, imageCount, dataSize);
    if (!mismatch.empty())
    {
        VelkaStr message("Texture2D data does not match its size and format (");
        message += DescribeObjectForMessage(*this);
        message += "): ";
        message += mismatch;
        ErrorStringObject(message.c_str(), GetInstanceID());
        m_Width = m_Height = 0;
        m_GLWidth = m_GLHeight = 0;
        transfer.TransferTypelessData(dataSize, nullptr);
        return;
    }
    m_Width = width;
    m_Height = height;
    m_TextureFormat = TextureFormat(format);
    m_GLWidth = GetNextAllowedTextureSize(width, mipCount > 1, m_TextureFormat);
    m_GLHeight = GetNextAllowedTextureSize(height, mipCount > 1, m_TextureFormat);
    m_MipCount = mipCount;
    m_TexData = VELKA_NEW_ALIGNED(SharedTextureData, kMemTexture, 16)(GetTextureDataMemoryLabel(), width, height, m_TextureFormat,
                                                                      imageSize, imageCount, mipCount, true);
    SetTexelSize(1.0f / float(m_GLWidth > 0 ? m_GLWidth : 1), 1.0f / float(m_GLHeight > 0 ? m_GLHeight : 1));
    UpdatePOTStatus();
    transfer.TransferTypelessData(dataSize, m_TexData->GetData());
    if (m_TexData->GetData() != nullptr && transfer.ConvertEndianess())
        SwapTextureDataEndianness(m_TexData->GetData(), dataSize, m_TextureFormat);
}
