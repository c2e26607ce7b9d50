/*
 * Stores a serialized flare asset and works out where one of its element images lies in the flare
 * texture. Loading resets the cached inset to a negative marker, and ComputeTexelInset replaces it
 * with half a texel of whatever texture resolves then. GetFlareElementUVRect is independent of the
 * asset: it turns an index, a layout and an inset into two corners.
 */
#include "Runtime/Camera/Flare.h"

#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Textures/Texture.h"

IMPLEMENT_REGISTER_CLASS(Flare)
IMPLEMENT_OBJECT_SERIALIZE(Flare)

Flare::Flare(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

template<class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture");
    transfer.Transfer(m_TextureLayout, "m_TextureLayout");
    transfer.Transfer(m_Elements, "m_Elements");
}

void Flare::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Recomputed at the next draw, so a reloaded flare sees its texture's current size.
    m_TexelInset = Vector2f(-1.0f, -1.0f);
}

void Flare::ComputeTexelInset()
{
    Texture* texture = m_FlareTexture;
    m_TexelInset = texture != nullptr ? Vector2f(texture->GetTexelSizeX() * 0.5f, texture->GetTexelSizeY() * 0.5f) : Vector2f(0.0f, 0.0f);
}

void GetFlareElementUVRect(int index, int layout, const Vector2f& inset, Vector2f& first, Vector2f& second)
{
    float uLo, vLo, width, height;
    bool insetFirst = true;
    // Image 0 takes the full width at v 0 to 0.5 and smaller images fill v 0.5 to 1. In layout 0,
    // image 4 has j = 3, so it starts at (0.5, 0.75).
    if (layout == 0 || layout == 1)
    {
        if (index == 0)
        {
            uLo = 0.0f, vLo = 0.0f, width = 1.0f, height = 0.5f;
            insetFirst = layout == 0;
        }
        else if (layout == 0)
        {
            const int j = index - 1;
            uLo = float(j & 1) * 0.5f, vLo = 0.5f + float(j >> 1) * 0.25f, width = 0.5f, height = 0.25f;
        }
        else if (index <= 2)
        {
            uLo = 0.0f, vLo = index == 1 ? 0.5f : 0.75f, width = 0.5f, height = 0.25f;
            insetFirst = false;
        }
        else
        {
            const int j = index - 3;
            uLo = 0.5f + float(j & 1) * 0.25f, vLo = 0.5f + float(j >> 1) * 0.125f, width = 0.25f, height = 0.125f;
        }
    }
    else
    {
        // Other layouts are a square grid filled row by row: layout 3 gives n = 2, so image 3
        // starts at (0.5, 0.5).
        const int n = layout - 1;
        const float s = 1.0f / float(n);
        uLo = float(index % n) * s, vLo = float(index / n) * s, width = s, height = s;
    }
    first = insetFirst ? Vector2f(uLo + inset.x, vLo + inset.y) : Vector2f(uLo, vLo);
    second = Vector2f(uLo + width - inset.x, vLo + height - inset.y);
}
