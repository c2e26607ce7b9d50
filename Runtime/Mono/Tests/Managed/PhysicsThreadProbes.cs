using System;
using System.Threading;
using VelkaEngine;

namespace VelkaTests
{
    // Rays cast from a second managed thread while the test steps the world.
    public static class PhysicsThreadProbe
    {
        static Thread s_Thread;
        static volatile bool s_Stop;
        static int s_Rays, s_Hits, s_Odd;
        static string s_Error = "";

        static void Cast()
        {
            try
            {
                while (!s_Stop)
                {
                    RaycastHit hit;
                    Vector3 origin = new Vector3(0, 10, 0), down = new Vector3(0, -1, 0);
                    if (Physics.Raycast(origin, down, out hit, 100))
                    {
                        Interlocked.Increment(ref s_Hits);
                        string name = hit.collider == null ? "null" : hit.collider.name;
                        if ((name != "Cube" && name != "Ground") || !(hit.distance > 0 && hit.distance <= 10.5f))
                            Interlocked.Increment(ref s_Odd);
                    }
                    // The all-hits forms fill arrays the main thread's use too.
                    foreach (RaycastHit each in Physics.RaycastAll(origin, down, 100))
                        if (each.collider == null)
                            Interlocked.Increment(ref s_Odd);
                    if (Physics.OverlapSphere(new Vector3(0, -0.5f, 0), 0.25f).Length != 1)
                        Interlocked.Increment(ref s_Odd);
                    Interlocked.Increment(ref s_Rays);
                }
            }
            catch (Exception e)
            {
                s_Error = e.GetType().Name;
            }
        }

        public static string Start()
        {
            s_Stop = false;
            s_Thread = new Thread(Cast);
            s_Thread.Start();
            while (Thread.VolatileRead(ref s_Rays) == 0 && s_Thread.IsAlive)
                Thread.Sleep(1);
            return "started";
        }

        // Between steps the main thread makes all-hits queries of its own.
        public static string Count()
        {
            Vector3 origin = new Vector3(0, 10, 0), down = new Vector3(0, -1, 0);
            int mainHits = Physics.RaycastAll(origin, down, 100).Length + Physics.OverlapSphere(new Vector3(0, -0.5f, 0), 0.25f).Length;
            return mainHits > 0 ? Thread.VolatileRead(ref s_Rays).ToString() : "-1";
        }

        public static string Stop()
        {
            s_Stop = true;
            s_Thread.Join();
            return (s_Rays > 0) + " " + (s_Hits > 0) + " " + s_Odd + " " + (s_Error == "" ? "none" : s_Error);
        }
    }
}

namespace VelkaTests
{
    // The loops the physics binding benchmarks time.
    public static class PhysicsBenchmarkProbe
    {
        // Rays straight down onto the columns of a 10 x 10 grid of boxes 3 apart.
        public static int RaycastLoop(int count)
        {
            int hits = 0;
            Vector3 down = new Vector3(0, -1, 0);
            for (int i = 0; i < count; ++i)
            {
                RaycastHit hit;
                Vector3 origin = new Vector3((i % 10) * 3.0f, 40, ((i / 10) % 10) * 3.0f);
                if (Physics.Raycast(origin, down, out hit, 100))
                    ++hits;
            }
            return hits;
        }

        // One read and one write an item.
        public static void VelocityLoop(Rigidbody body, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                Vector3 v = body.velocity;
                v.x = i & 1;
                body.velocity = v;
            }
        }
    }
}
