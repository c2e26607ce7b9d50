using System;
using VelkaEngine;

// Scripts of the immediate-mode GUI tests: each OnGUI logs what it saw as
// "<label>:<event type>:<control ID>".
namespace Callbacks
{
    public class GUIRecorder : MonoBehaviour
    {
        public string label = "gui";
        public bool useOnMouseDown;

        void OnGUI()
        {
            Event e = Event.current;
            int id = GUIUtility.GetControlID(FocusType.Keyboard);
            Debug.Log(label + ":" + e.type + ":" + id + ":" + GUI.depth);
            if (useOnMouseDown && e.type == EventType.MouseDown)
                e.Use();
        }
    }

    public class GUIThrower : MonoBehaviour
    {
        void OnGUI()
        {
            Debug.Log("thrower:" + Event.current.type);
            throw new InvalidOperationException("thrown from OnGUI");
        }
    }

    public class GUIExiter : MonoBehaviour
    {
        void OnGUI()
        {
            Debug.Log("exiter:" + Event.current.type);
            GUIUtility.ExitGUI();
        }
    }
}

namespace Callbacks
{
    public class GUIMouseUser : GUIRecorder
    {
        void Awake()
        {
            label = "user";
            useOnMouseDown = true;
        }
    }

    // Destroys itself in its layout pass and adds a recorder to its object,
    // both while the GUI manager walks its behaviours.
    public class GUISelfDestroyer : MonoBehaviour
    {
        void OnGUI()
        {
            Debug.Log("destroyer:" + Event.current.type);
            if (Event.current.type == EventType.Layout)
            {
                gameObject.AddComponent(typeof(GUIRecorder));
                DestroyImmediate(this);
                // The rest of this OnGUI still asks for controls.
                Debug.Log("after:" + (GUIUtility.GetControlID(FocusType.Keyboard) > 0));
            }
        }
    }
}

namespace Callbacks
{
    // Reads the GUI's colours, flags and focus names back through the script calls.
    public class GUIStateProbe : MonoBehaviour
    {
        void OnGUI()
        {
            Color c; c.r = 0.5f; c.g = 0.25f; c.b = 1.0f; c.a = 1.0f;
            GUI.color = c;
            GUI.enabled = false;
            GUI.changed = true;
            GUI.depth = 7;
            GUI.SetNextControlName("field");
            int id = GUIUtility.GetControlID(FocusType.Keyboard);
            GUIUtility.keyboardControl = id;
            GUIUtility.hotControl = 3;
            Debug.Log("probe:" + Event.current.type + ":" + GUI.color.g + ":" + GUI.enabled + ":" + GUI.changed + ":" + GUI.depth + ":" +
                GUI.GetNameOfFocusedControl() + ":" + (GUIUtility.keyboardControl == id) + ":" + GUIUtility.hotControl + ":" +
                Event.current.GetTypeForControl(id) + ":" + GUIUtility.hasModalWindow);
            GUIUtility.hotControl = 0;
            string before = GUI.tooltip;
            GUI.tooltip = "tip \u00e9";
            Debug.Log("tooltip:[" + before + "][" + GUI.tooltip + "]");
        }
    }
}

namespace Callbacks
{
    // A button, a toggle and a label of GUIContent; logs each non-layout
    // pass as "controls:<type>:<clicked>:<toggle>:[<tooltip>]".
    public class GUIControlsProbe : MonoBehaviour
    {
        bool m_On;

        static Rect At(float x, float y)
        {
            Rect r;
            r.m_XMin = x;
            r.m_YMin = y;
            r.m_Width = 10.0f;
            r.m_Height = 10.0f;
            return r;
        }

        void OnGUI()
        {
            EventType type = Event.current.type;
            bool clicked = GUI.Button(At(0.0f, 0.0f), new GUIContent("b", "button tip"), null);
            m_On = GUI.Toggle(At(0.0f, 20.0f), m_On, "t", null);
            GUI.Label(At(0.0f, 40.0f), new GUIContent("l", "label tip"), null);
            if (type != EventType.Layout)
                Debug.Log("controls:" + type + ":" + clicked + ":" + m_On + ":[" + GUI.tooltip + "]");
        }
    }
}

namespace Callbacks
{
    // A window at (10, 10, 50, 50) with an 8 x 8 button at its origin, which
    // only the window's clip puts under a mouse at (15, 15); its function logs
    // "window:<id>:<type>:<clicked>" and the declaration "declared:<x>".
    public class GUIWindowProbe : MonoBehaviour
    {
        void OnGUI()
        {
            Rect r;
            r.m_XMin = 10.0f;
            r.m_YMin = 10.0f;
            r.m_Width = 50.0f;
            r.m_Height = 50.0f;
            Rect declared = GUI.Window(5, r, Contents, new GUIContent("title", "window tip"), null);
            if (Event.current.type == EventType.Layout)
                Debug.Log("declared:" + declared.m_XMin);
        }

        void Contents(int id)
        {
            Rect b;
            b.m_XMin = 0.0f;
            b.m_YMin = 0.0f;
            b.m_Width = 8.0f;
            b.m_Height = 8.0f;
            EventType type = Event.current.type;
            bool clicked = GUI.Button(b, "in", null);
            Debug.Log("window:" + id + ":" + type + ":" + clicked);
        }
    }
}
