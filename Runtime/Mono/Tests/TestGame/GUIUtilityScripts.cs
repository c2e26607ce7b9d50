using System;
using System.Reflection;
using VelkaEngine;

// Scripts of the GUIUtility and GUIClip binding tests: on a mouse down each
// row logs "<row>:<what it read>".
namespace Callbacks
{
    public class GUIUtilityProbe : MonoBehaviour
    {
        public float cursorFlashOffset = -1;

        static Type s_Clip = typeof(GUIUtility).Assembly.GetType("VelkaEngine.GUIClip");

        static object Clip(string method, params object[] arguments)
        {
            foreach (MethodInfo m in s_Clip.GetMethods(BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Static))
                if (m.Name == method && m.GetParameters().Length == arguments.Length &&
                    (arguments.Length == 0 || m.GetParameters()[0].ParameterType == arguments[0].GetType()))
                    return m.Invoke(null, arguments);
            throw new MissingMethodException(method);
        }
        static object ClipProperty(string name) { return s_Clip.GetProperty(name, BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Static).GetValue(null, null); }
        // GUIUtility's internal members, as the engine's own GUI code uses them.
        static object Utility(string method, params object[] arguments)
        {
            return typeof(GUIUtility).GetMethod(method, BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, arguments);
        }
        static PropertyInfo TextFieldInput
        {
            get { return typeof(GUIUtility).GetProperty("textFieldInput", BindingFlags.NonPublic | BindingFlags.Static); }
        }

        static string R(Rect r) { return r.m_XMin + "," + r.m_YMin + "," + r.m_Width + "," + r.m_Height; }
        static string V(Vector2 v) { return v.x + "," + v.y; }
        static Rect Box(float x, float y, float w, float h) { Rect r; r.m_XMin = x; r.m_YMin = y; r.m_Width = w; r.m_Height = h; return r; }
        static Vector2 Point(float x, float y) { Vector2 v; v.x = x; v.y = y; return v; }
        static Matrix4x4 Scale(float s)
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = s; m.m11 = s; m.m22 = s; m.m33 = 1;
            return m;
        }

        void OnGUI()
        {
            if (Event.current.type != EventType.MouseDown)
                return;
            cursorFlashOffset = (float)typeof(GUIStyle).GetProperty("cursorFlashOffset", BindingFlags.NonPublic | BindingFlags.Static).GetValue(null, null);
            int first = GUIUtility.GetPermanentControlID();
            int second = GUIUtility.GetPermanentControlID();
            Debug.Log("permanent:" + (second - first) + ":" + second);

            GUIUtility.hotControl = 42;
            GUIUtility.keyboardControl = 7;
            Debug.Log("controls:" + GUIUtility.hotControl + ":" + GUIUtility.keyboardControl + ":" + Utility("Internal_GetGUIDepth"));

            string before = GUIUtility.systemCopyBuffer;
            GUIUtility.systemCopyBuffer = "copied \u00e9";
            Debug.Log("clipboard:[" + before + "]:[" + GUIUtility.systemCopyBuffer + "]");

            Debug.Log("skins:" + (Utility("GetBuiltinSkin", 0) == null) + ":" + (Utility("GetBuiltinSkin", 1) == null) + ":" + (Utility("GetBuiltinSkin", 7) == null) + ":" + (GUI.skin == null));

            object fieldBefore = TextFieldInput.GetValue(null, null);
            TextFieldInput.SetValue(null, true, null);
            Debug.Log("textField:" + fieldBefore + ":" + TextFieldInput.GetValue(null, null));

            Rect top = (Rect)Clip("GetTopRect");
            Clip("Push", Box(10, 20, 100, 50), Point(2, 3), Point(0, 0), false);
            Rect pushed = (Rect)Clip("GetTopRect");
            Vector2 unclipped = (Vector2)Clip("Unclip", Point(1, 1));
            Vector2 clipped = (Vector2)Clip("Clip", Point(11, 21));
            Rect unclippedRect = (Rect)Clip("Unclip", Box(0, 0, 5, 5));
            Debug.Log("push:" + R(top) + ":" + R(pushed) + ":" + V(unclipped) + ":" + V(clipped) + ":" + R(unclippedRect) + ":" + R((Rect)ClipProperty("visibleRect")));
            Clip("Reapply");
            Clip("Pop");
            Debug.Log("pop:" + R((Rect)Clip("GetTopRect")) + ":" + R((Rect)ClipProperty("topmostRect")) + ":" + V((Vector2)ClipProperty("absoluteMousePosition")) + ":" + ClipProperty("enabled"));

            Clip("SetMatrix", Scale(0));
            Matrix4x4 kept = (Matrix4x4)Clip("GetMatrix");
            Clip("SetMatrix", Scale(2));
            Matrix4x4 scaled = (Matrix4x4)Clip("GetMatrix");
            Debug.Log("matrix:" + kept.m00 + ":" + scaled.m00 + ":" + scaled.m11);
            Clip("SetMatrix", Scale(1));
        }
    }
}
