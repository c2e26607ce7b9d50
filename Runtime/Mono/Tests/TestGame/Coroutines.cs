using System;
using System.Collections;
using VelkaEngine;

// Scripts of the coroutine tests. Each entry method is called by name from
// the test; every step logs "<label>:<step>" through Debug.Log.
namespace Callbacks
{
    public struct Pair { public int a, b; }

    public class CoroutineRunner : MonoBehaviour
    {
        IEnumerator m_Routine;
        Coroutine m_Record;

        static void Note(string text) { Debug.Log(text); }

        // Logs label:0, yields the value, label:1, yields it again, label:2.
        IEnumerator Steps(string label, object value)
        {
            Note(label + ":0");
            yield return value;
            Note(label + ":1");
            yield return value;
            Note(label + ":2");
        }

        IEnumerator Instant()
        {
            Note("instant ran");
            yield break;
        }

        void NeverYields()
        {
            Coroutine started = StartCoroutine(Instant());
            Note(started == null ? "returned null" : "returned a coroutine");
        }

        void YieldNullZeroAndNoSeconds()
        {
            StartCoroutine(Steps("null", null));
            StartCoroutine(Steps("zero", 0));
            StartCoroutine(Steps("no seconds", new WaitForSeconds(0.0f)));
        }

        void QuarterSecond() { StartCoroutine(Steps("quarter", new WaitForSeconds(0.25f))); }

        void Passes()
        {
            StartCoroutine(Steps("fixed", new WaitForFixedUpdate()));
            StartCoroutine(Steps("end", new WaitForEndOfFrame()));
            StartCoroutine(Steps("frame", null));
        }

        IEnumerator Outer()
        {
            Note("outer:0");
            yield return StartCoroutine(Steps("inner", null));
            Note("outer:1");
        }

        void Nested() { StartCoroutine(Outer()); }

        IEnumerator AfterFinished()
        {
            Coroutine quick = StartCoroutine(Steps("quick", null));
            yield return null;
            yield return null;
            yield return null;
            Note("before");
            yield return quick;
            Note("after");
        }

        void YieldFinished() { StartCoroutine(AfterFinished()); }

        IEnumerator WaitFor(string label, Coroutine other)
        {
            Note(label + ":wait");
            yield return other;
            Note(label + ":done");
        }

        void TwoWaitForOne()
        {
            Coroutine shared = StartCoroutine(Steps("shared", null));
            StartCoroutine(WaitFor("first", shared));
            StartCoroutine(WaitFor("second", shared));
        }

        // Stops itself in its second step, in one of four ways.
        IEnumerator SelfStopping(string how)
        {
            Note("self:0");
            yield return null;
            Note("self:1");
            if (how == "name")
                StopCoroutine("SelfStopping");
            else if (how == "enumerator")
                StopCoroutine(m_Routine);
            else if (how == "record")
                StopCoroutine(m_Record);
            else
                StopAllCoroutines();
            Note("self:stopped");
            yield return null;
            Note("self:2");
        }

        void StopInsideByName() { StartCoroutine("SelfStopping", "name"); }
        void StopInsideByEnumerator()
        {
            m_Routine = SelfStopping("enumerator");
            StartCoroutine(m_Routine);
        }
        void StopInsideByRecord() { m_Record = StartCoroutine(SelfStopping("record")); }
        void StopInsideAll() { StartCoroutine(SelfStopping("all")); }

        IEnumerator Ticker(string label)
        {
            for (int step = 0; ; ++step)
            {
                Note(label + ":" + step);
                yield return null;
            }
        }

        IEnumerator OtherTicker(string label) { return Ticker(label); }

        // "a" is the coroutine to stop, "b" keeps running.
        void StartPairByName()
        {
            StartCoroutine("Ticker", "a");
            StartCoroutine("OtherTicker", "b");
        }
        void StartPairByEnumerator()
        {
            m_Routine = Ticker("a");
            StartCoroutine(m_Routine);
            StartCoroutine(Ticker("b"));
        }
        void StartPairByRecord()
        {
            m_Record = StartCoroutine(Ticker("a"));
            StartCoroutine(Ticker("b"));
        }
        void StopByName() { StopCoroutine("Ticker"); }
        void StopByEnumerator() { StopCoroutine(m_Routine); }
        void StopByRecord() { StopCoroutine(m_Record); }
        void StopAll() { StopAllCoroutines(); }

        void TwoTickersByName()
        {
            StartCoroutine("Ticker", "first");
            StartCoroutine("Ticker", "second");
        }

        IEnumerator Waiter(string label)
        {
            Note(label + ":wait");
            yield return StartCoroutine(Steps(label + " inner", null));
            Note(label + ":done");
        }

        void TwoWaitersByName()
        {
            StartCoroutine("Waiter", "first");
            StartCoroutine("Waiter", "second");
        }
        void StopWaiter() { StopCoroutine("Waiter"); }

        void StartWhileInactive()
        {
            Note(StartCoroutine(Steps("inactive", null)) == null ? "enumerator form: null" : "enumerator form: started");
            Note(StartCoroutine("Ticker", "inactive") == null ? "name form: null" : "name form: started");
        }

        void StartMissing() { Note(StartCoroutine("Missing") == null ? "missing: null" : "missing: started"); }

        void StartLong() { StartCoroutine(Steps("long", new WaitForSeconds(10.0f))); }

        void TakesInt(int value) { Note("int:" + value); }
        // Tenths as integers: the test runtime cannot format floating point.
        void TakesFloat(float value) { Note("float tenths:" + (int)(value * 10.0f)); }
        void TakesDouble(double value) { Note("double tenths:" + (int)(value * 10.0)); }
        void TakesLong(long value) { Note("long:" + value); }
        void TakesString(string value) { Note("string:" + value); }
        void TakesObject(object value) { Note("object:" + value); }
        void TakesBehaviour(MonoBehaviour value) { Note("behaviour:" + value.name); }
        void TakesPair(Pair value) { Note("pair:" + value.a + "," + value.b); }
        void TakesTwo(int a, int b) { Note("two:" + a + "," + b); }
        IEnumerator TakesLabel(string label) { return Steps(label, null); }

        void CallWithArguments()
        {
            StartCoroutine("TakesInt", 3);
            StartCoroutine("TakesInt", 2.7f);
            StartCoroutine("TakesInt", -2.9);
            StartCoroutine("TakesFloat", 2);
            StartCoroutine("TakesFloat", 0.5);
            StartCoroutine("TakesDouble", 4);
            StartCoroutine("TakesString", "text");
            StartCoroutine("TakesObject", 5);
            StartCoroutine("TakesBehaviour", this);
            Pair pair;
            pair.a = 1;
            pair.b = 2;
            StartCoroutine("TakesPair", pair);
            StartCoroutine("TakesLong", 7);
            StartCoroutine("TakesInt", (byte)9);
            StartCoroutine("TakesLabel", "label");
        }

        void CallWithBadArguments()
        {
            StartCoroutine("TakesTwo", 1);
            StartCoroutine("TakesInt");
            StartCoroutine("TakesInt", "not a number");
        }

        void Ping() { Note("ping"); }
        void Tick() { Note("tick"); }
        void Takes(int value) { Note("never called"); }

        void InvokePingLater() { Invoke("Ping", 0.25f); }
        void InvokeTickRepeating() { InvokeRepeating("Tick", 0.0f, 0.25f); }
        void InvokeTickWithRateZero() { InvokeRepeating("Tick", 0.0f, 0.0f); }
        void InvokeWithParameter() { Invoke("Takes", 0.0f); }
        void CancelTick() { CancelInvoke("Tick"); }
        void CancelAll() { CancelInvoke(); }
        void ReportInvoking()
        {
            Note("any:" + IsInvoking() + " ping:" + IsInvoking("Ping") + " tick:" + IsInvoking("Tick"));
        }

        void BadRates()
        {
            string[] names = { "0.000005", "-1", "0.00001", "0.0001" };
            float[] rates = { 0.000005f, -1.0f, 0.00001f, 0.0001f };
            for (int i = 0; i < rates.Length; ++i)
            {
                try
                {
                    InvokeRepeating("Tick", 0.0f, rates[i]);
                    Note("accepted " + names[i]);
                }
                catch (Exception e)
                {
                    Note("raised for " + names[i] + ": " + e.GetType().Name + ": " + e.Message);
                }
            }
        }

        // Each row: what a coroutine call on target raises, in the calls'
        // check order (routine, then the behaviour).
        void CoroutineChecks(CoroutineRunner target)
        {
            string[] names = { "start null name", "start null routine", "stop null routine", "stop null Coroutine",
                               "start name", "start routine", "stop routine", "stop name", "useGUILayout" };
            for (int i = 0; i < names.Length; ++i)
            {
                try
                {
                    switch (i)
                    {
                        case 0: target.StartCoroutine((string)null, null); break;
                        case 1: target.StartCoroutine((IEnumerator)null); break;
                        case 2: target.StopCoroutine((IEnumerator)null); break;
                        case 3: target.StopCoroutine((Coroutine)null); break;
                        case 4: target.StartCoroutine("Instant"); break;
                        case 5: target.StartCoroutine(Steps("x", null)); break;
                        case 6: target.StopCoroutine(Steps("x", null)); break;
                        case 7: target.StopCoroutine("Instant"); break;
                        case 8: target.useGUILayout = !target.useGUILayout; break;
                    }
                    Note(names[i] + ": none");
                }
                catch (Exception e)
                {
                    Note(names[i] + ": " + e.GetType().Name + ": " + e.Message);
                }
            }
        }

        void WaitOnOperation(AsyncOperation operation)
        {
            StartCoroutine(Steps("first", operation));
            StartCoroutine(Steps("second", operation));
        }

        void WaitOnScriptOperation() { StartCoroutine(Steps("script op", new AsyncOperation())); }

        // Asks for the webcam and the microphone: "asked:<done at once>",
        // then, once answered, "answered:<webcam>,<microphone>".
        void WaitForAuthorization() { StartCoroutine(AskForAuthorization(3)); }

        IEnumerator AskForAuthorization(int mode)
        {
            AsyncOperation request = Application.RequestUserAuthorization(mode);
            Note("asked:" + request.isDone);
            yield return request;
            Note("answered:" + Application.HasUserAuthorization(1) + "," + Application.HasUserAuthorization(2));
        }

        void ManyFinishing()
        {
            for (int i = 0; i < 20; ++i)
                StartCoroutine(Steps("many", null));
        }

        static void Collect()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
    }

    // Start as a coroutine, stopped by the name of its method.
    public class CoroutineStart : MonoBehaviour
    {
        IEnumerator Start()
        {
            for (int step = 0; ; ++step)
            {
                Debug.Log("start:" + step);
                yield return null;
            }
        }

        void StopStart() { StopCoroutine("Start"); }
    }

    // Logs its frame callbacks, so a coroutine step shows the pass it ran in.
    public class PassRecorder : CoroutineRunner
    {
        void FixedUpdate() { Debug.Log("FixedUpdate"); }
        void Update() { Debug.Log("Update"); }
        void LateUpdate() { Debug.Log("LateUpdate"); }
    }

    // Many coroutines of every kind: plain and timed waits, fixed steps,
    // chains of nested coroutines, and stops of their own.
    public class CoroutineStress : MonoBehaviour
    {
        public static int finished;

        IEnumerator Chain(int depth)
        {
            yield return null;
            if (depth > 0)
                yield return StartCoroutine(Chain(depth - 1));
            yield return new WaitForFixedUpdate();
            ++finished;
        }

        IEnumerator Timed(float seconds)
        {
            yield return new WaitForSeconds(seconds);
            yield return new WaitForEndOfFrame();
            ++finished;
        }

        IEnumerator StopsItself()
        {
            yield return null;
            StopCoroutine("StopsItself");
            yield return null;
            ++finished;
        }

        void Begin()
        {
            for (int i = 0; i < 25; ++i)
            {
                StartCoroutine(Chain(i % 4));
                StartCoroutine(Timed(0.125f * (i % 5)));
                StartCoroutine("StopsItself");
                Coroutine stopped = StartCoroutine(Chain(1));
                if (i % 2 == 0)
                    StopCoroutine(stopped);
            }
        }
    }
}
