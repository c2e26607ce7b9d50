using System.Reflection;
using VelkaEngine;

// Scripts of the GUI table tests that need an OnGUI.
namespace Callbacks
{
    // A window and a modal window; logs "modal:<type>:<window x>:<modal x>:
    // <has modal>:<GUI depth>" and each window function
    // "window:<id>:<type>:<GUI depth>". Window 1 declares a window inside itself.
    public class GUIModalProbe : MonoBehaviour
    {
        static Rect At(float x, float y, float w, float h)
        {
            Rect r;
            r.m_XMin = x;
            r.m_YMin = y;
            r.m_Width = w;
            r.m_Height = h;
            return r;
        }

        static int Depth()
        {
            return (int)typeof(GUIUtility).GetMethod("Internal_GetGUIDepth", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, null);
        }

        void OnGUI()
        {
            EventType type = Event.current.type;
            Rect window = GUI.Window(1, At(10, 10, 50, 50), Contents, "one");
            Rect modal = GUI.ModalWindow(2, At(100, 100, 40, 40), Contents, "modal");
            Debug.Log("modal:" + type + ":" + window.m_XMin + ":" + modal.m_XMin + ":" + GUIUtility.hasModalWindow + ":" + Depth());
        }

        void Contents(int id)
        {
            Debug.Log("window:" + id + ":" + Event.current.type + ":" + Depth());
            if (id == 1)
                GUI.Window(3, At(0, 0, 5, 5), Contents, "inner");
        }
    }
}
