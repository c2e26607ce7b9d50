using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public enum CursorMode { Auto = 0, ForceSoftware = 1 }

    // The mouse cursor's image: a texture as a hardware cursor (Auto) or
    // drawn by the engine (ForceSoftware); null goes back to the default.
    public sealed class Cursor
    {
        public static void SetCursor(Texture2D texture, Vector2 hotspot, CursorMode cursorMode)
        {
            INTERNAL_CALL_SetCursor(texture, ref hotspot, cursorMode);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetCursor(Texture2D texture, ref Vector2 hotspot, CursorMode cursorMode);
    }
}
