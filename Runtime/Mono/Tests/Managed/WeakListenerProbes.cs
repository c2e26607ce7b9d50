using System;
using System.Reflection;
using System.Runtime.InteropServices;

namespace VelkaTests
{
    // Listeners of a script event, called through the engine's binding.
    public class WeakListenerProbe
    {
        public string heard = "";

        public void First(int value) { heard += "first " + value + ";"; }
        public void Throws(int value) { throw new InvalidOperationException("listener " + value + " failed"); }
        public void Last(int value) { heard += "last " + value + ";"; }
        public void TwoArguments(int value, int other) { heard += "two;"; }

        // Calls First, Throws, TwoArguments (one argument too few) and Last
        // with 7; null target: calls nothing.
        public static string Run(bool nullTarget)
        {
            WeakListenerProbe target = new WeakListenerProbe();
            Type type = typeof(WeakListenerProbe);
            MethodInfo[] methods = { type.GetMethod("First"), type.GetMethod("Throws"), type.GetMethod("TwoArguments"), type.GetMethod("Last") };
            GCHandle handle = GCHandle.Alloc(methods);
            try
            {
                Invoke(nullTarget ? null : target, handle, new object[] { 7 });
            }
            finally
            {
                handle.Free();
            }
            return target.heard;
        }

        // A handle that holds values, not methods, calls nothing and does not crash.
        public static string RunOverValues()
        {
            GCHandle handle = GCHandle.Alloc(new int[] { 1, 2, 3 });
            try
            {
                Invoke(new WeakListenerProbe(), handle, new object[] { 7 });
            }
            finally
            {
                handle.Free();
            }
            return "ok";
        }

        static void Invoke(object target, GCHandle handle, object[] arguments)
        {
            Type bindings = typeof(VelkaEngine.Object).Assembly.GetType("VelkaEngine.WeakListenerBindings");
            bindings.GetMethod("InvokeCallbacks").Invoke(null, new object[] { target, handle, arguments });
        }
    }
}
