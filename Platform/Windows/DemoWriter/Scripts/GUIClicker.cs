using VelkaEngine;

namespace Demo
{
    // A button made from a control ID at (20, 20, 100, 40): a press inside
    // logs "GUIClicker: pressed", a release inside after it "GUIClicker:
    // clicked", one outside "GUIClicker: released outside" and then quits.
    // Update logs the mouse presses and releases the GUI left in the queue
    // ("GUIClicker: queue kept MouseDown"). Two named keyboard controls
    // follow it; each repaint that finds another one focused logs its name
    // ("GUIClicker: focus first", "none" for no control).
    public class GUIClicker : MonoBehaviour
    {
        bool m_First = true;
        string m_Focus;

        static bool Inside(Vector2 p) { return p.x >= 20.0f && p.x < 120.0f && p.y >= 20.0f && p.y < 60.0f; }

        void Update()
        {
            if (m_First)
            {
                Debug.Log("GUIClicker: first frame");
                m_First = false;
            }
            Event e = new Event();
            while (Event.PopEvent(e))
                if (e.type == EventType.MouseDown || e.type == EventType.MouseUp)
                    Debug.Log("GUIClicker: queue kept " + e.type);
        }

        void OnGUI()
        {
            Event e = Event.current;
            int id = GUIUtility.GetControlID(FocusType.Native);
            switch (e.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (Inside(e.mousePosition))
                    {
                        GUIUtility.hotControl = id;
                        e.Use();
                        Debug.Log("GUIClicker: pressed");
                    }
                    break;
                case EventType.MouseUp:
                    if (GUIUtility.hotControl == id)
                    {
                        GUIUtility.hotControl = 0;
                        e.Use();
                        if (Inside(e.mousePosition))
                            Debug.Log("GUIClicker: clicked");
                        else
                        {
                            Debug.Log("GUIClicker: released outside");
                            Application.Quit();
                        }
                    }
                    break;
            }
            GUI.SetNextControlName("first");
            GUIUtility.GetControlID(FocusType.Keyboard);
            GUI.SetNextControlName("second");
            GUIUtility.GetControlID(FocusType.Keyboard);
            if (e.type == EventType.Repaint && GUI.GetNameOfFocusedControl() != m_Focus)
            {
                m_Focus = GUI.GetNameOfFocusedControl();
                Debug.Log("GUIClicker: focus " + (m_Focus == "" ? "none" : m_Focus));
            }
        }
    }
}
