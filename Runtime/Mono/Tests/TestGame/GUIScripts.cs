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
