using System;
using System.Threading;
using VelkaEngine;

// Calls the runtime runs without its transition into native code, made over
// and over while a second managed thread forces collections: each must be
// stopped safely by a collection and come back with the right answer.
namespace RawCalls
{
    public static class Driver
    {
        const int kLeastCollections = 20;
        const int kLeastRounds = 300;
        const int kDeadlineMilliseconds = 60000;

        // "ok", else what went wrong first.
        public static string CallWhileCollecting(GameObject target, string unused)
        {
            Transform transform = target.transform;
            int collections = 0;
            bool stop = false;
            Thread collector = new Thread(() => {
                while (!Volatile.Read(ref stop))
                {
                    GC.Collect();
                    // The next collection starts with the finalizer thread
                    // idle (the thread sanitizer can hang one begun while
                    // that thread is busy).
                    GC.WaitForPendingFinalizers();
                    Interlocked.Increment(ref collections);
                }
            });
            collector.Start();
            string failure = null;
            int rounds = 0;
            int started = Environment.TickCount;
            Vector3 place = transform.position;
            while (failure == null && (Volatile.Read(ref collections) < kLeastCollections || rounds < kLeastRounds))
            {
                if (Environment.TickCount - started > kDeadlineMilliseconds)
                {
                    failure = "deadline after " + rounds + " rounds and " + Volatile.Read(ref collections) + " collections";
                    break;
                }
                place.x += 1f;
                transform.position = place;
                if (transform.position.x != place.x || transform.localPosition.x != place.x)
                    failure = "position " + transform.position.x + " for " + place.x;
                // A new object each round: its Transform's wrapper is made
                // inside the raw call, and making it may collect.
                GameObject made = new GameObject("made");
                Transform found = made.GetComponent<Transform>();
                if (found == null || found.gameObject != made || made.transform != found)
                    failure = "GetComponent<Transform>";
                VelkaEngine.Object.DestroyImmediate(made);
                // Raising from a raw call.
                try
                {
                    Vector3 gone = found.position;
                    failure = "a destroyed Transform answered " + gone.x;
                }
                catch (NullReferenceException)
                {
                }
                float value = VelkaEngine.Random.value;
                int drawn = VelkaEngine.Random.Range(3, 7);
                if (value < 0f || value > 1f || drawn < 3 || drawn >= 7)
                    failure = "random " + value + " " + drawn;
                if (Time.deltaTime < 0f || Time.frameCount < 0)
                    failure = "time";
                ++rounds;
            }
            Volatile.Write(ref stop, true);
            collector.Join();
            if (failure == null && transform.position.x != place.x)
                failure = "final position";
            return failure ?? "ok";
        }
    }
}
