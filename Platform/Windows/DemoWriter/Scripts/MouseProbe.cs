using System;
using System.Collections.Generic;
using VelkaEngine;

namespace Demo
{
    // Hears the mouse on its collider: logs the first arrival of each
    // message, throws in OnMouseDown (the frame must go on without it), and
    // once the mouse has left logs how often each message came; the game
    // quits when the mouse has left every probe.
    public class MouseProbe : MonoBehaviour
    {
        static int s_Left;
        static readonly string[] kMessages = { "OnMouseEnter", "OnMouseOver", "OnMouseDown", "OnMouseDrag", "OnMouseUp", "OnMouseUpAsButton", "OnMouseExit" };
        readonly Dictionary<string, int> counts = new Dictionary<string, int>();

        void Heard(string message)
        {
            int count;
            counts.TryGetValue(message, out count);
            counts[message] = count + 1;
            if (count == 0)
                Debug.Log("MouseProbe: " + gameObject.name + " first " + message);
        }

        void OnMouseEnter() { Heard("OnMouseEnter"); }
        void OnMouseOver() { Heard("OnMouseOver"); }
        void OnMouseDrag() { Heard("OnMouseDrag"); }
        void OnMouseUp() { Heard("OnMouseUp"); }
        void OnMouseUpAsButton() { Heard("OnMouseUpAsButton"); }

        void OnMouseDown()
        {
            Heard("OnMouseDown");
            throw new InvalidOperationException("MouseProbe refuses the press");
        }

        void OnMouseExit()
        {
            Heard("OnMouseExit");
            string line = "MouseProbe: " + gameObject.name + " counts";
            foreach (string message in kMessages)
            {
                int count;
                counts.TryGetValue(message, out count);
                line += " " + message + "=" + count;
            }
            Debug.Log(line);
            if (++s_Left == FindObjectsOfType(typeof(MouseProbe)).Length)
                Application.Quit();
        }
    }
}
