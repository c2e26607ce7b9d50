using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VelkaTests
{
    // Each kind makes the native side raise one exception (see the tests'
    // RaiseProbe_Raise); the managed side catches it here.
    public static class RaiseProbe
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Raise(int kind, string message);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int TagIndex(string name);

        // "<exception type>|<message>", or "returned" when nothing was raised.
        public static string Catch(int kind, string message)
        {
            try
            {
                Raise(kind, message);
                return "returned";
            }
            catch (Exception e)
            {
                return e.GetType().FullName + "|" + e.Message;
            }
        }

        public static string CatchTagIndex(string name)
        {
            try
            {
                return "returned " + TagIndex(name);
            }
            catch (Exception e)
            {
                return e.GetType().FullName + "|" + e.Message;
            }
        }
    }

    // The built-in resource lookup a script makes; its native side is
    // registered by the engine tests that use it. Answers the object found
    // (or null), or "<exception type>|<message>" when the call raised.
    public static class BuiltinResourceProbe
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern VelkaEngine.Object GetBuiltinResource(Type type, string path);

        public static object Get(Type type, string path)
        {
            try
            {
                return GetBuiltinResource(type, path);
            }
            catch (Exception e)
            {
                return e.GetType().FullName + "|" + e.Message;
            }
        }
    }

    public static class Calls
    {
        public static int Twice(int value) { return value * 2; }
        // Number formatting reaches the runtime's native support library.
        public static string FormatNumbers(float value) { try { return value.ToString() + "|" + (value * 2).ToString("F2") + "|" + string.Format("{0:0.0}", value); } catch (Exception e) { return e.ToString(); } }
        public static void Log(string message) { VelkaEngine.Debug.Log(message); }
        public static string Arguments() { return string.Join("|", Environment.GetCommandLineArgs()); }
        public static void Throw() { throw new ArgumentException("thrown by a script"); }
        public static string Repeat(string text, int count)
        {
            var builder = new System.Text.StringBuilder();
            for (int i = 0; i < count; ++i)
                builder.Append(text);
            return builder.ToString();
        }
        public static int NativeAnswer(int value) { return velka_fallback_answer(value); }

        [DllImport("VelkaFallbackTest")]
        private static extern int velka_fallback_answer(int value);
    }

    public class Base
    {
        public virtual void Update() {}
        public void OnlyInBase() {}
        public static void StaticInBase() {}
    }

    // Object graphs for the liveness walk: what static fields reach (a chain
    // with a cycle, a struct), what one root reaches, and what nothing does.
    public class LivenessChain
    {
        public object next;
        public Derived leaf;
    }

    public struct LivenessPair
    {
        public object first;
    }

    public static class LivenessRoots
    {
        public static LivenessChain s_Chain;
        public static LivenessPair s_Pair;

        // { reached from the chain, from the pair, from the root, from nothing, the root }
        public static object[] Build()
        {
            Derived fromChain = new Derived(), fromPair = new Derived(), fromRoot = new Derived();
            object[] parts = new object[] { fromChain, new Base(), null };
            LivenessChain inner = new LivenessChain { next = parts };
            parts[2] = inner;
            s_Chain = new LivenessChain { next = inner };
            s_Pair = new LivenessPair { first = fromPair };
            LivenessChain root = new LivenessChain { leaf = fromRoot, next = s_Chain };
            return new object[] { fromChain, fromPair, fromRoot, new Derived(), root };
        }

        public static void Clear()
        {
            s_Chain = null;
            s_Pair = new LivenessPair();
        }
    }

    public class Derived : Base
    {
        public override void Update() {}
        public void Overloaded(int value) {}
        public void Overloaded() {}
        public static void Shared() {}
        public void Shared(int value) {}
        public void Generic<T>() {}
        public void Generic(string value) {}
    }

    public class GenericBox<T> : Base
    {
        public T value;
    }

    public class IntBox : GenericBox<int> {}

    public interface IProbe {}
    public abstract class AbstractProbe {}
    public sealed class SealedProbe {}

    public class Attributed
    {
        [Obsolete] public int marked;
        public int plain;
        [Obsolete] public void MarkedMethod() {}
        public void PlainMethod() {}
    }

    [Obsolete] public class MarkedClass {}

    public class Constructed
    {
        public int value = 1;
        public Constructed() { value = 7; }
    }

    public class ThrowingConstructor
    {
        public ThrowingConstructor() { throw new InvalidOperationException("from the constructor"); }
    }

    public static class Lists
    {
        public static List<string> Three() { return new List<string> { "a", "b", "c" }; }
        public static List<string> Empty() { return new List<string>(); }
        public static string Describe(List<string> list) { return string.Join(",", list) + "#" + list.Count; }
        // A version change makes an enumerator that was taken before fail.
        public static string EnumeratorSeesChange(List<string> list, Action change)
        {
            var enumerator = list.GetEnumerator();
            change();
            try { enumerator.MoveNext(); return "not seen"; }
            catch (InvalidOperationException) { return "seen"; }
        }
    }
}

namespace VelkaTests
{
    public enum LongEnum : long { First }

    public class EnumHolder
    {
        public LongEnum wide;
        private int hidden = 3;
        public int Hidden() { return hidden; }
    }

    public static class Arrays
    {
        public static string Shape(Array array)
        {
            var text = array.GetType().GetElementType().Name + ":";
            for (int d = 0; d < array.Rank; ++d)
                text += (d == 0 ? "" : "x") + array.GetLength(d);
            return text;
        }
    }
}
