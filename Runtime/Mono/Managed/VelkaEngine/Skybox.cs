using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // Gives the camera on its game object a sky of its own; null falls back
    // to the scene's sky.
    public sealed class Skybox : Behaviour
    {
        public extern Material material
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed partial class GL
    {
        // Draws the camera's sky into the active target, clearing depth and
        // stencil first when asked.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearWithSkybox(bool clearDepth, Camera camera);
    }
}
