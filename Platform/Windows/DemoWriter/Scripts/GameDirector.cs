using System;
using VelkaEngine;

// The demo game's scripts. Every line they log starts with the game
// object's name; game time runs at a fixed rate and the lines give frame
// numbers, never seconds, so every run logs the same lines.
namespace Demo
{
    // Runs the game: a fixed game-time rate and the quit after the last
    // frame. Its Reporter beside it asks for the reports.
    public class GameDirector : MonoBehaviour
    {
        public string title = "";
        public int framesToRun = 10;
        public int captureFramerate = 50;
        public int[] reportFrames = new int[0];

        int fixedSteps;

        void Awake()
        {
            Time.captureFramerate = captureFramerate;
            Debug.Log(name + ": Awake - \"" + title + "\" runs " + framesToRun + " frames at " + captureFramerate +
                      " frames a second of game time, with reports at frames " + Text.List(reportFrames));
        }

        void Start()
        {
            Debug.Log(name + ": Start in frame " + Time.frameCount);
        }

        void FixedUpdate()
        {
            ++fixedSteps;
        }

        void Update()
        {
            int frame = Time.frameCount;
            if (frame == framesToRun)
            {
                Debug.Log(name + ": frame " + frame + " - the last frame, Application.Quit()");
                Application.Quit();
            }
        }

        void OnApplicationQuit()
        {
            Debug.Log(name + ": OnApplicationQuit after " + Time.frameCount + " frames and " + fixedSteps + " fixed steps");
        }

        void OnDisable() { Debug.Log(name + ": OnDisable"); }
        void OnDestroy() { Debug.Log(name + ": OnDestroy"); }
    }

    // At the director's report frames, asks every object under the world
    // for a report.
    public class Reporter : MonoBehaviour
    {
        public Transform world;

        GameDirector director;

        void Start()
        {
            director = GetComponent<GameDirector>();
            Debug.Log(name + ": Start - GetComponent<GameDirector>() finds " + (director == null ? "none" : "\"" + director.title + "\"") +
                      ", reports go to " + (world == null ? "nobody" : world.gameObject.name));
        }

        void Update()
        {
            int frame = Time.frameCount;
            if (director == null || world == null || Array.IndexOf(director.reportFrames, frame) < 0)
                return;
            Debug.Log(name + ": frame " + frame + " - BroadcastMessage(\"Report\", " + frame + ") to " + world.gameObject.name);
            world.BroadcastMessage("Report", frame);
        }
    }

    static class Text
    {
        public static string List(int[] values)
        {
            if (values == null)
                return "[]";
            string text = "[";
            for (int i = 0; i < values.Length; ++i)
                text += (i == 0 ? "" : ", ") + values[i];
            return text + "]";
        }

        // Two decimals at most, by hand: the runtime's own float formatting
        // needs a native library that data folders do not carry.
        public static string Number(float value)
        {
            long hundredths = (long)Math.Round(value * 100.0);
            string text = hundredths < 0 ? "-" : "";
            hundredths = Math.Abs(hundredths);
            text += (hundredths / 100).ToString();
            long fraction = hundredths % 100;
            if (fraction != 0)
                text += "." + (fraction % 10 == 0 ? (fraction / 10).ToString() : (fraction < 10 ? "0" : "") + fraction);
            return text;
        }

        public static float Length(Vector3 v)
        {
            return (float)Math.Sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        }

        public static string Vector(Vector3 v)
        {
            return "(" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + ")";
        }
    }
}
