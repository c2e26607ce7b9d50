using System;

namespace VelkaEngine
{
    // A set of styles for the GUI's controls; the built-in game skin is one.
    [Serializable]
    public sealed class GUISkin : ScriptableObject
    {
    }

    public partial class GUI
    {
        private static GUISkin s_Skin;

        // The skin a script set, else the built-in game skin (null while the
        // player has none).
        public static GUISkin skin
        {
            get { return s_Skin != null ? s_Skin : GUIUtility.GetDefaultSkin(); }
            set { s_Skin = value; }
        }
    }
}
