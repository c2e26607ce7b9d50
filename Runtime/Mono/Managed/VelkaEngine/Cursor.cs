using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public enum CursorMode { Auto = 0, ForceSoftware = 1 }
    public enum CursorLockMode { None = 0, Locked = 1, Confined = 2 }

    // The mouse cursor's image: a texture as a hardware cursor (Auto) or
    // drawn by the engine (ForceSoftware); null goes back to the default.
    public sealed class Cursor
    {
        public static void SetCursor(Texture2D texture, Vector2 hotspot, CursorMode cursorMode)
        {
            INTERNAL_CALL_SetCursor(texture, ref hotspot, cursorMode);
        }

        public static extern bool visible { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern CursorLockMode lockState { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetCursor(Texture2D texture, ref Vector2 hotspot, CursorMode cursorMode);
    }
}
