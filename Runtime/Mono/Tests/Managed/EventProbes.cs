using System;
using System.Reflection;
using VelkaEngine;

namespace VelkaTests
{
    // VelkaEngine.Event from a script: one row of calls per name, each
    // answering what the script saw, "|"-separated, with "<exception>:<message>"
    // in place of a value that raised.
    public static class EventProbe
    {
        const BindingFlags kPrivate = BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static;

        static string Raised(Func<object> call)
        {
            try
            {
                object value = call();
                return value != null ? value.ToString() : "null";
            }
            catch (Exception e)
            {
                while (e is TargetInvocationException && e.InnerException != null)
                    e = e.InnerException;
                return e.GetType().Name + ":" + e.Message;
            }
        }

        static IntPtr Pointer(Event e) { return (IntPtr)typeof(Event).GetField("m_Ptr", kPrivate).GetValue(e); }
        static void Cleanup(Event e) { typeof(Event).GetMethod("Cleanup", kPrivate).Invoke(e, null); }
        static Event FromPointer(IntPtr p)
        {
            return (Event)typeof(Event).GetConstructor(kPrivate, null, new Type[] { typeof(IntPtr) }, null).Invoke(new object[] { p });
        }
        static void SetNative(IntPtr p) { typeof(Event).GetMethod("Internal_SetNativeEvent", kPrivate).Invoke(null, new object[] { p }); }
        static Vector2 V(float x, float y) { Vector2 v; v.x = x; v.y = y; return v; }

        static string Types(Event e, params EventType[] types)
        {
            string s = "";
            foreach (EventType t in types)
            {
                e.type = t;
                s += (s.Length > 0 ? "," : "") + e.type;
            }
            return s;
        }

        public static string Run(string row)
        {
            Event e = new Event();
            switch (row)
            {
            case "new":
                return e.rawType + "|" + e.type + "|[" + e.commandName + "]|" + e.keyCode + "|" + e.mousePosition.x;
            case "mouse outside":
                // GUI enabled, mouse outside the clip: mouse buttons and drags read Ignore.
                return Types(e, EventType.MouseDown, EventType.MouseUp, EventType.DragUpdated, EventType.DragPerform, EventType.ContextClick,
                    EventType.MouseMove, EventType.KeyDown, EventType.Repaint) + "|" + e.rawType;
            case "disabled":
                GUI.enabled = false;
                try
                {
                    string s = Types(e, EventType.MouseDown, EventType.KeyDown, EventType.Repaint, EventType.Layout, EventType.Used);
                    e.type = EventType.MouseDown;
                    return s + "|" + e.rawType + "|" + e.GetTypeForControl(1);
                }
                finally
                {
                    GUI.enabled = true;
                }
            case "hot layout":
                GUIUtility.hotControl = 3;
                GUI.enabled = false;
                try
                {
                    e.type = EventType.Layout;
                    string s = e.GetTypeForControl(1) + "|";
                    e.type = EventType.KeyDown;
                    return s + e.GetTypeForControl(3);
                }
                finally
                {
                    GUI.enabled = true;
                    GUIUtility.hotControl = 0;
                }
            case "hot outside":
                GUIUtility.hotControl = 3;
                GUIUtility.keyboardControl = 7;
                try
                {
                    e.type = EventType.KeyDown;
                    string s = e.GetTypeForControl(7) + "," + e.GetTypeForControl(3) + "," + e.GetTypeForControl(8);
                    e.type = EventType.MouseDown;
                    return s + "|" + e.GetTypeForControl(7) + "," + e.GetTypeForControl(3) + "," + e.GetTypeForControl(8);
                }
                finally
                {
                    GUIUtility.hotControl = 0;
                    GUIUtility.keyboardControl = 0;
                }
            case "fields":
                e.mousePosition = V(1.5f, -2.0f);
                e.delta = V(3.0f, 4.0f);
                e.button = 2;
                e.modifiers = EventModifiers.Shift | EventModifiers.Alt;
                e.pressure = 0.75f;
                e.clickCount = 2;
                e.character = '\u00e9';
                e.keyCode = (KeyCode)70000;
                return e.mousePosition.x + "," + e.mousePosition.y + "|" + e.delta.x + "," + e.delta.y + "|" + e.button + "|" + e.modifiers + "|" +
                    e.pressure + "|" + e.clickCount + "|" + (int)e.character + "|" + (int)e.keyCode;
            case "command":
            {
                e.commandName = "Copy \u00e9";
                Event copy = new Event(e);
                e.commandName = "Paste";
                string s = copy.commandName + "|" + e.commandName;
                e.commandName = null;
                return s + "|[" + e.commandName + "]|" + (Pointer(copy) != Pointer(e));
            }
            case "copy":
            {
                e.type = EventType.KeyDown;
                e.keyCode = KeyCode.A;
                Event copy = new Event(e);
                Event released = new Event();
                Cleanup(released);
                Cleanup(released);
                return copy.rawType + "," + copy.keyCode + "|" + Raised(() => new Event(null)) + "|" + Raised(() => new Event(released));
            }
            case "released":
                Cleanup(e);
                return Raised(() => e.type) + "|" + Raised(() => e.rawType) + "|" + Raised(() => e.GetTypeForControl(1)) + "|" +
                    Raised(() => e.commandName) + "|" + Raised(() => { e.keyCode = KeyCode.A; return "set"; }) + "|" +
                    Raised(() => e.mousePosition) + "|" + Raised(() => { e.Use(); return "used"; }) + "|" + Raised(() => Event.PopEvent(e));
            case "use":
                e.type = EventType.KeyDown;
                e.Use();
                return e.rawType.ToString();
            case "pop":
            {
                e.type = EventType.KeyDown;
                e.keyCode = KeyCode.B;
                string s = Event.GetEventCount() + "|";
                while (Event.PopEvent(e))
                    s += e.rawType + "," + e.keyCode + "," + e.mousePosition.x + ";";
                return s + "|" + Event.PopEvent(e) + "," + e.rawType + "," + e.keyCode + "|" + Event.GetEventCount() + "|" +
                    Raised(() => Event.PopEvent(null));
            }
            case "share":
            {
                // A record handed out before is shared, not copied.
                Event shared = FromPointer(Pointer(e));
                shared.type = EventType.ScrollWheel;
                string s = e.rawType + "|" + (Pointer(shared) == Pointer(e)) + "|" + Pointer(e).ToInt64();
                GC.KeepAlive(e);
                GC.KeepAlive(shared);
                return s;
            }
            case "bad pointer":
                return Raised(() => FromPointer(new IntPtr(0x1234))) + "|" + Raised(() => FromPointer(IntPtr.Zero)) + "|" +
                    Raised(() => { SetNative(new IntPtr(0x1234)); return "set"; }) + "|" + Raised(() => { SetNative(IntPtr.Zero); return "set"; });
            case "set native":
                // Only the state keeps the record once this event is gone;
                // setting it twice holds it once.
                e.type = EventType.KeyDown;
                SetNative(Pointer(e));
                SetNative(Pointer(e));
                return Pointer(e).ToInt64().ToString();
            case "current":
                e.type = EventType.MouseMove;
                Event.current = e;
                return (Event.current == e) + "|" + Pointer(e).ToInt64();
            case "collect":
                GC.Collect();
                GC.WaitForPendingFinalizers();
                return "collected";
            }
            return "unknown row " + row;
        }
    }
}
