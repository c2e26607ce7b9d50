using System;
using VelkaEngine;

namespace Demo
{
    [Serializable]
    public class Signal
    {
        public string message = "";
        public float delay;
        public float interval;
        public int blinks;
    }

    // One light after the signal's delay (Invoke), then blinks at its
    // interval (InvokeRepeating) until it has blinked enough (CancelInvoke).
    public class Beacon : MonoBehaviour
    {
        public Signal signal = new Signal();

        int blinked;

        void Awake()
        {
            Debug.Log(name + ": Awake - signal \"" + signal.message + "\": a light after " + Text.Number(signal.delay) + " s, then " +
                      signal.blinks + " blinks every " + Text.Number(signal.interval) + " s");
        }

        void Start()
        {
            Invoke("Light", signal.delay);
            InvokeRepeating("Blink", signal.delay, signal.interval);
        }

        void Light()
        {
            Debug.Log(name + ": Light in frame " + Time.frameCount + " (Invoke) - \"" + signal.message + "\"");
        }

        void Blink()
        {
            ++blinked;
            Debug.Log(name + ": Blink " + blinked + " of " + signal.blinks + " in frame " + Time.frameCount + " (InvokeRepeating)");
            if (blinked < signal.blinks)
                return;
            CancelInvoke("Blink");
            Debug.Log(name + ": CancelInvoke(\"Blink\") after " + blinked + " blinks, still invoking: " + IsInvoking("Blink"));
        }

        void Report(int frame)
        {
            Debug.Log(name + ": Report for frame " + frame + " - " + blinked + " blinks so far");
        }
    }
}
