using System;
using System.Collections.Generic;

namespace VelkaEngine
{
    // A set of styles for the GUI's controls; the built-in game skin is one.
    // The fields are the stored form: a loaded skin arrives with its styles
    // filled in, a skin made by a script starts with empty ones.
    [Serializable]
    public sealed class GUISkin : ScriptableObject
    {
        [SerializeField] Font m_Font;
        [SerializeField] GUIStyle m_box;
        [SerializeField] GUIStyle m_button;
        [SerializeField] GUIStyle m_toggle;
        [SerializeField] GUIStyle m_label;
        [SerializeField] GUIStyle m_textField;
        [SerializeField] GUIStyle m_textArea;
        [SerializeField] GUIStyle m_window;
        [SerializeField] GUIStyle m_horizontalSlider;
        [SerializeField] GUIStyle m_horizontalSliderThumb;
        [SerializeField] GUIStyle m_verticalSlider;
        [SerializeField] GUIStyle m_verticalSliderThumb;
        [SerializeField] GUIStyle m_horizontalScrollbar;
        [SerializeField] GUIStyle m_horizontalScrollbarThumb;
        [SerializeField] GUIStyle m_horizontalScrollbarLeftButton;
        [SerializeField] GUIStyle m_horizontalScrollbarRightButton;
        [SerializeField] GUIStyle m_verticalScrollbar;
        [SerializeField] GUIStyle m_verticalScrollbarThumb;
        [SerializeField] GUIStyle m_verticalScrollbarUpButton;
        [SerializeField] GUIStyle m_verticalScrollbarDownButton;
        [SerializeField] GUIStyle m_ScrollView;
        [SerializeField] internal GUIStyle[] m_CustomStyles;

        // Built on the first look-up by name and dropped whenever a style
        // field changes; names match without regard to case.
        [NonSerialized] Dictionary<string, GUIStyle> m_Styles;

        static GUIStyle s_Error;

        public Font font
        {
            get { return m_Font; }
            set
            {
                m_Font = value;
                if (ReferenceEquals(GUI.skin, this))
                    GUIStyle.SetDefaultFont(value);
                Changed();
            }
        }
        public GUIStyle box { get { return Get(ref m_box); } set { Set(ref m_box, value); } }
        public GUIStyle button { get { return Get(ref m_button); } set { Set(ref m_button, value); } }
        public GUIStyle toggle { get { return Get(ref m_toggle); } set { Set(ref m_toggle, value); } }
        public GUIStyle label { get { return Get(ref m_label); } set { Set(ref m_label, value); } }
        public GUIStyle textField { get { return Get(ref m_textField); } set { Set(ref m_textField, value); } }
        public GUIStyle textArea { get { return Get(ref m_textArea); } set { Set(ref m_textArea, value); } }
        public GUIStyle window { get { return Get(ref m_window); } set { Set(ref m_window, value); } }
        public GUIStyle horizontalSlider { get { return Get(ref m_horizontalSlider); } set { Set(ref m_horizontalSlider, value); } }
        public GUIStyle horizontalSliderThumb { get { return Get(ref m_horizontalSliderThumb); } set { Set(ref m_horizontalSliderThumb, value); } }
        public GUIStyle verticalSlider { get { return Get(ref m_verticalSlider); } set { Set(ref m_verticalSlider, value); } }
        public GUIStyle verticalSliderThumb { get { return Get(ref m_verticalSliderThumb); } set { Set(ref m_verticalSliderThumb, value); } }
        public GUIStyle horizontalScrollbar { get { return Get(ref m_horizontalScrollbar); } set { Set(ref m_horizontalScrollbar, value); } }
        public GUIStyle horizontalScrollbarThumb { get { return Get(ref m_horizontalScrollbarThumb); } set { Set(ref m_horizontalScrollbarThumb, value); } }
        public GUIStyle horizontalScrollbarLeftButton { get { return Get(ref m_horizontalScrollbarLeftButton); } set { Set(ref m_horizontalScrollbarLeftButton, value); } }
        public GUIStyle horizontalScrollbarRightButton { get { return Get(ref m_horizontalScrollbarRightButton); } set { Set(ref m_horizontalScrollbarRightButton, value); } }
        public GUIStyle verticalScrollbar { get { return Get(ref m_verticalScrollbar); } set { Set(ref m_verticalScrollbar, value); } }
        public GUIStyle verticalScrollbarThumb { get { return Get(ref m_verticalScrollbarThumb); } set { Set(ref m_verticalScrollbarThumb, value); } }
        public GUIStyle verticalScrollbarUpButton { get { return Get(ref m_verticalScrollbarUpButton); } set { Set(ref m_verticalScrollbarUpButton, value); } }
        public GUIStyle verticalScrollbarDownButton { get { return Get(ref m_verticalScrollbarDownButton); } set { Set(ref m_verticalScrollbarDownButton, value); } }
        public GUIStyle scrollView { get { return Get(ref m_ScrollView); } set { Set(ref m_ScrollView, value); } }

        public GUIStyle[] customStyles
        {
            get { return m_CustomStyles; }
            set { m_CustomStyles = value; Changed(); }
        }

        // A style field is never null to callers: an empty field gets a
        // style of its own.
        GUIStyle Get(ref GUIStyle style)
        {
            if (style == null)
            {
                style = new GUIStyle();
                Changed();
            }
            return style;
        }
        void Set(ref GUIStyle style, GUIStyle value)
        {
            style = value;
            Changed();
        }
        void Changed() { m_Styles = null; }

        void BuildStyleCache()
        {
            var styles = new Dictionary<string, GUIStyle>(StringComparer.OrdinalIgnoreCase);
            GUIStyle[] named = { box, button, toggle, label, textField, textArea, window, horizontalSlider, horizontalSliderThumb,
                                 verticalSlider, verticalSliderThumb, horizontalScrollbar, horizontalScrollbarThumb,
                                 horizontalScrollbarLeftButton, horizontalScrollbarRightButton, verticalScrollbar, verticalScrollbarThumb,
                                 verticalScrollbarUpButton, verticalScrollbarDownButton, scrollView };
            string[] fieldNames = { "box", "button", "toggle", "label", "textfield", "textarea", "window", "horizontalslider",
                                    "horizontalsliderthumb", "verticalslider", "verticalsliderthumb", "horizontalscrollbar",
                                    "horizontalscrollbarthumb", "horizontalscrollbarleftbutton", "horizontalscrollbarrightbutton",
                                    "verticalscrollbar", "verticalscrollbarthumb", "verticalscrollbarupbutton",
                                    "verticalscrollbardownbutton", "scrollview" };
            // The standard styles answer to their field names; a custom style
            // to its own name, the first of a name winning.
            for (int i = 0; i < named.Length; ++i)
                styles[fieldNames[i]] = named[i];
            if (m_CustomStyles != null)
                foreach (GUIStyle style in m_CustomStyles)
                {
                    if (style == null)
                        continue;
                    string name = style.name;
                    if (!string.IsNullOrEmpty(name) && !styles.ContainsKey(name))
                        styles[name] = style;
                }
            m_Styles = styles;
        }

        // The style of that name, or null.
        public GUIStyle FindStyle(string styleName)
        {
            if (styleName == null)
                return null;
            if (m_Styles == null)
                BuildStyleCache();
            GUIStyle style;
            return m_Styles.TryGetValue(styleName, out style) ? style : null;
        }

        // The style of that name; a missing one is logged and answered with
        // a plain style, so the control still draws.
        public GUIStyle GetStyle(string styleName)
        {
            GUIStyle style = FindStyle(styleName);
            if (style != null)
                return style;
            Event current = Event.current;
            Debug.LogWarning("Unable to find style '" + styleName + "' in skin '" + name + "' " + (current != null ? current.type.ToString() : "<called outside OnGUI>"));
            if (s_Error == null)
                s_Error = new GUIStyle();
            return s_Error;
        }
    }

    public partial class GUI
    {
        private static GUISkin s_Skin;

        // The skin a script set, else the built-in game skin (null while the
        // player has none). The current skin's font is the one of styles
        // without a font of their own.
        public static GUISkin skin
        {
            get { return s_Skin != null ? s_Skin : GUIUtility.GetDefaultSkin(); }
            set { SetCurrentSkin(value); }
        }

        internal static void SetCurrentSkin(GUISkin value)
        {
            s_Skin = value;
            GUISkin current = skin;
            GUIStyle.SetDefaultFont(current != null ? current.font : null);
        }
    }
}
