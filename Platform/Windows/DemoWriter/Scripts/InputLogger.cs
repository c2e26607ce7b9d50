using VelkaEngine;

namespace Demo
{
    // Says what the input manager and the event queue hold as it changes:
    // the D key with the horizontal axis it drives, the left button with
    // the mouse position, the key and button events of the frame and the
    // typed text. Quits once "hi" has been typed.
    public class InputLogger : MonoBehaviour
    {
        int frames;
        bool horizontalSeen;
        string typed = "";
        Event current = new Event();

        // Game time moves on by 1/20 s a frame however slow the frames are,
        // so the axis takes the same frames to rise on every machine.
        void Awake()
        {
            Time.captureFramerate = 20;
        }

        void Update()
        {
            if (++frames == 1)
                Debug.Log("InputLogger: first frame");
            if (Input.GetKeyDown(KeyCode.D))
                Debug.Log("InputLogger: D down, any key down " + Input.anyKeyDown);
            // The axis while D is held, with the frame's delta time, until
            // it reaches 1.
            if (Input.GetKey(KeyCode.D) && !horizontalSeen && Input.GetAxisRaw("Horizontal") == 1.0f)
            {
                float value = Input.GetAxis("Horizontal");
                Debug.Log("InputLogger: Horizontal " + value.ToString("R") + " dt " + Time.deltaTime.ToString("R"));
                if (value >= 1.0f)
                {
                    horizontalSeen = true;
                    Debug.Log("InputLogger: D held, Horizontal at 1");
                }
            }
            if (Input.GetKeyUp(KeyCode.D))
                Debug.Log("InputLogger: D up");
            if (Input.GetMouseButtonDown(0))
            {
                Vector3 p = Input.mousePosition;
                Debug.Log("InputLogger: left button down at " + (int)p.x + "," + (int)p.y);
            }
            while (Event.PopEvent(current))
            {
                if (current.rawType == EventType.KeyDown && current.keyCode != KeyCode.None)
                    Debug.Log("InputLogger: key event " + current.keyCode);
                else if (current.rawType == EventType.MouseDown)
                    Debug.Log("InputLogger: mouse event button " + current.button + " clicks " + current.clickCount);
            }
            typed += Input.inputString;
            if (typed.EndsWith("hi"))
            {
                Debug.Log("InputLogger: typed " + typed);
                Application.Quit();
            }
        }
    }
}
