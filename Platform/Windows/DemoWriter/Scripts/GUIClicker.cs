using VelkaEngine;

namespace Demo
{
    // A GUI.Button at (20, 20, 100, 40): a press inside logs "GUIClicker:
    // pressed", a release inside after it "GUIClicker: clicked", one outside
    // "GUIClicker: released outside" and then quits.
    // Update logs the mouse presses and releases the GUI left in the queue
    // ("GUIClicker: queue kept MouseDown"). Two named keyboard controls
    // follow it; each repaint that finds another one focused logs its name
    // ("GUIClicker: focus first", "none" for no control).
    public class GUIClicker : MonoBehaviour
    {
        bool m_First = true;
        string m_Focus;

        void Update()
        {
            if (m_First)
            {
                Debug.Log("GUIClicker: first frame");
                m_First = false;
            }
            Event e = new Event();
            while (Event.PopEvent(e))
                if (e.rawType == EventType.MouseDown || e.rawType == EventType.MouseUp)
                    Debug.Log("GUIClicker: queue kept " + e.rawType);
        }

        void OnGUI()
        {
            Event e = Event.current;
            EventType type = e.type;
            int hotBefore = GUIUtility.hotControl;
            Rect button;
            button.m_XMin = 20.0f;
            button.m_YMin = 20.0f;
            button.m_Width = 100.0f;
            button.m_Height = 40.0f;
            bool clicked = GUI.Button(button, "Click", null);
            if (type == EventType.MouseDown && hotBefore == 0 && GUIUtility.hotControl != 0)
                Debug.Log("GUIClicker: pressed");
            if (clicked)
                Debug.Log("GUIClicker: clicked");
            else if (type == EventType.MouseUp && hotBefore != 0 && GUIUtility.hotControl == 0 && e.type == EventType.Used)
            {
                Debug.Log("GUIClicker: released outside");
                Application.Quit();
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
