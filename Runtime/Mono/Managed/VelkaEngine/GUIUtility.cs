using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public partial class GUIUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void UpdateUndoName();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern GUISkin Internal_GetDefaultSkin(int skinMode);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern GUISkin Internal_GetBuiltinSkin(int skin);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_ExitGUI();

        // The system clipboard's text; "" when it holds none.
        public static extern string systemCopyBuffer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        internal static GUISkin GetDefaultSkin() { return Internal_GetDefaultSkin(s_SkinMode); }
        internal static GUISkin GetBuiltinSkin(int skin) { return Internal_GetBuiltinSkin(skin); }
    }
}
