using System;
using System.Runtime.InteropServices;

namespace VelkaEngine
{
    // What a control shows: a text, an image and a tooltip.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public class GUIContent
    {
        private string m_Text = "";
        private Texture m_Image;
        private string m_Tooltip = "";

        public static GUIContent none = new GUIContent("");

        public GUIContent() {}
        public GUIContent(string text) : this(text, null, "") {}
        public GUIContent(Texture image) : this("", image, "") {}
        public GUIContent(string text, Texture image) : this(text, image, "") {}
        public GUIContent(string text, string tooltip) : this(text, null, tooltip) {}
        public GUIContent(Texture image, string tooltip) : this("", image, tooltip) {}
        public GUIContent(string text, Texture image, string tooltip)
        {
            this.text = text;
            this.image = image;
            this.tooltip = tooltip;
        }
        public GUIContent(GUIContent src)
        {
            m_Text = src.m_Text;
            m_Image = src.m_Image;
            m_Tooltip = src.m_Tooltip;
        }

        public string text { get { return m_Text; } set { m_Text = value != null ? value : ""; } }
        public Texture image { get { return m_Image; } set { m_Image = value; } }
        public string tooltip { get { return m_Tooltip; } set { m_Tooltip = value != null ? value : ""; } }

        internal int imageInstanceID { get { return ReferenceEquals(m_Image, null) ? 0 : m_Image.GetInstanceID(); } }
    }
}
