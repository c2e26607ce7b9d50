using System;
using System.Reflection;
using VelkaEngine;

namespace VelkaTests
{
    // VelkaEngine.GUI, GUILayoutUtility and GUISettings from a script, outside
    // any OnGUI: one row of calls each, answering what the script saw,
    // "|"-separated.
    public static class GUITableProbe
    {
        const BindingFlags kHidden = BindingFlags.NonPublic | BindingFlags.Static;

        static object Hidden(Type type, string name, params object[] arguments)
        {
            MethodInfo method = type.GetMethod(name, kHidden);
            if (method != null)
                return method.Invoke(null, arguments);
            return type.GetProperty(name, kHidden).GetValue(null, null);
        }

        static Rect At(float x, float y, float w, float h)
        {
            Rect r;
            r.m_XMin = x;
            r.m_YMin = y;
            r.m_Width = w;
            r.m_Height = h;
            return r;
        }

        static Color C(float r, float g, float b, float a)
        {
            Color c;
            c.r = r;
            c.g = g;
            c.b = b;
            c.a = a;
            return c;
        }

        static string Text(Rect r) { return r.m_XMin + "," + r.m_YMin + "," + r.m_Width + "," + r.m_Height; }
        static string Text(Color c) { return c.r + "," + c.g + "," + c.b + "," + c.a; }
        static string Id(Material m) { return m != null ? m.GetInstanceID().ToString() : "null"; }

        public static string Run(string row)
        {
            switch (row)
            {
            case "colours":
                GUI.color = C(0.5f, 0.25f, 1.0f, 0.75f);
                GUI.backgroundColor = C(0.0f, 1.0f, 0.0f, 1.0f);
                GUI.contentColor = C(0.125f, 0.0f, 0.0f, 0.5f);
                return Text(GUI.color) + "|" + Text(GUI.backgroundColor) + "|" + Text(GUI.contentColor);
            case "flags":
                GUI.changed = true;
                GUI.enabled = false;
                GUI.depth = -3;
                return GUI.changed + "|" + GUI.enabled + "|" + GUI.depth;
            case "tooltips":
                // The state holds a mouse tooltip and a keyboard one.
                return GUI.tooltip + "|" + Hidden(typeof(GUI), "mouseTooltip");
            case "keyboard tooltip":
                return GUI.tooltip + "|[" + Hidden(typeof(GUI), "mouseTooltip") + "]";
            case "no tooltip":
                return (Hidden(typeof(GUI), "Internal_GetTooltip") == null) + "|" + (Hidden(typeof(GUI), "Internal_GetMouseTooltip") == null);
            case "set tooltip":
                GUI.tooltip = "tip \u00e9";
                return GUI.tooltip + "|" + Hidden(typeof(GUI), "mouseTooltip");
            case "null content":
                GUI.Label(At(0, 0, 10, 10), (GUIContent)null, null);
                return GUI.Button(At(0, 0, 10, 10), (GUIContent)null, null) + "|" + GUI.Toggle(At(0, 0, 10, 10), true, (GUIContent)null, null);
            case "label tooltip":
                // A repaint with the mouse over the label.
                GUI.Label(At(0, 0, 10, 10), new GUIContent("l", "label tip"), null);
                return GUI.tooltip;
            case "materials":
            {
                Material blend = (Material)Hidden(typeof(GUI), "blendMaterial");
                Material blit = (Material)Hidden(typeof(GUI), "blitMaterial");
                bool same = ReferenceEquals(blend, Hidden(typeof(GUI), "blendMaterial")) && ReferenceEquals(blit, Hidden(typeof(GUI), "blitMaterial"));
                Hidden(typeof(GUI), "InitializeGUIClipTexture");
                return Id(blend) + "|" + Id(blit) + "|" + same;
            }
            case "names":
                string before = GUI.GetNameOfFocusedControl();
                GUI.FocusControl("field");
                return "[" + before + "]|" + GUIUtility.keyboardControl + "|" + GUI.GetNameOfFocusedControl();
            case "unknown name":
                GUI.FocusControl("nothing");
                return GUIUtility.keyboardControl + "|[" + GUI.GetNameOfFocusedControl() + "]";
            case "unfocus":
                GUI.UnfocusWindow();
                return "unfocused";
            case "window rects":
            {
                MethodInfo bounds = typeof(GUILayoutUtility).GetMethod("GetWindowsBounds", kHidden, null, Type.EmptyTypes, null);
                return Text((Rect)Hidden(typeof(GUILayoutUtility), "GetWindowRect", 99)) + "|" + Text((Rect)Hidden(typeof(GUILayoutUtility), "GetWindowRect", 4)) +
                    "|" + Text((Rect)bounds.Invoke(null, null)) + "|" + GUIUtility.hasModalWindow;
            }
            case "page scrollbars":
                return Hidden(typeof(GUI), "usePageScrollbars").ToString();
            case "flash speed":
            {
                float speed = new GUISettings().cursorFlashSpeed;
                return float.IsPositiveInfinity(speed) ? "+inf" : speed.ToString("R");
            }
            case "permanent IDs":
            {
                int a = GUIUtility.GetPermanentControlID();
                int b = GUIUtility.GetPermanentControlID();
                return (b - a) + "|" + b;
            }
            }
            return "unknown row " + row;
        }
    }
}
