using System;
using VelkaEngine;

// The demo game's scripts. Every line they log starts with the game
// object's name, and frames are counted, never seconds, so two runs log
// the same lines.
namespace Demo
{
    public class GameDirector : MonoBehaviour
    {
        public string title = "";
        public int framesToRun = 10;
        public int[] reportFrames = new int[0];

        int frame;
        int fixedSteps;

        void Awake()
        {
            Debug.Log(name + ": Awake - \"" + title + "\", runs " + framesToRun + " frames, reports at frames " + Demo.Text.List(reportFrames));
        }

        void Start()
        {
            Debug.Log(name + ": Start");
        }

        void FixedUpdate()
        {
            ++fixedSteps;
        }

        void Update()
        {
            ++frame;
            if (Array.IndexOf(reportFrames, frame) >= 0)
                Debug.Log(name + ": frame " + frame + " Update");
        }

        void LateUpdate()
        {
            if (frame == framesToRun)
                Debug.Log(name + ": frame " + frame + " LateUpdate - " + frame + " frames done");
        }

        void OnApplicationQuit() { Debug.Log(name + ": OnApplicationQuit after " + frame + " frames"); }
        void OnDisable() { Debug.Log(name + ": OnDisable"); }
        void OnDestroy() { Debug.Log(name + ": OnDestroy"); }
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
    }
}
