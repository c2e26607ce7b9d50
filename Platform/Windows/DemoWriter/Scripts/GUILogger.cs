using VelkaEngine;

namespace Demo
{
    // Logs every OnGUI pass of its first frames ("GUILogger: <frame> <event
    // type> <control ID>"), a behaviour without layout beside it logs its
    // own, and the game quits on its fourth frame.
    public class GUILogger : MonoBehaviour
    {
        int m_Frame;

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 4)
                Application.Quit();
        }

        void OnGUI()
        {
            int id = GUIUtility.GetControlID(FocusType.Keyboard);
            Debug.Log("GUILogger: " + m_Frame + " " + Event.current.type + " " + id);
        }
    }

    public class GUILayoutlessLogger : MonoBehaviour
    {
        void Awake() { useGUILayout = false; }

        void OnGUI() { Debug.Log("GUILayoutlessLogger: " + Event.current.type); }
    }
}
