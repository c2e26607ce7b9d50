using System;

namespace VelkaEngine
{
    // Marks on an "OnRenderImage" method, or on its class, that the engine
    // reads when it adds the image filter of a camera's script.
    // Run the filter after the opaque geometry, before transparent objects.
    [AttributeUsage(AttributeTargets.Class | AttributeTargets.Method)]
    public sealed class ImageEffectOpaque : Attribute {}
    // The filter turns a high-range picture into a low-range one; later
    // filters get low-range textures.
    [AttributeUsage(AttributeTargets.Class | AttributeTargets.Method)]
    public sealed class ImageEffectTransformsToLDR : Attribute {}
}
