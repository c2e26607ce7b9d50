using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VelkaEngine
{
    // One input or GUI event; holds a reference to its native record.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Event
    {
        [NonSerialized] internal IntPtr m_Ptr;

        private static Event s_Current;
        private static Event s_MasterEvent;

        public Event() { Init(); }
        public Event(Event other) { InitCopy(other); }
        private Event(IntPtr native) { InitPtr(native); }
        ~Event() { Cleanup(); }

        public static Event current
        {
            get { return s_Current; }
            set
            {
                s_Current = value != null ? value : s_MasterEvent;
                if (s_Current != null)
                    Internal_SetNativeEvent(s_Current.m_Ptr);
            }
        }

        // The GUI state's current event becomes the master event's record
        // before the engine fills it for the next GUI pass.
        private static void Internal_MakeMasterEventCurrent()
        {
            if (s_MasterEvent == null)
                s_MasterEvent = new Event();
            s_Current = s_MasterEvent;
            Internal_SetNativeEvent(s_MasterEvent.m_Ptr);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InitCopy(Event other);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InitPtr(IntPtr ptr);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern EventType GetTypeForControl(int controlID);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_CALL_Internal_SetMousePosition(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_GetMousePosition(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_CALL_Internal_SetMouseDelta(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_GetMouseDelta(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_SetNativeEvent(IntPtr ptr);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Use();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool PopEvent(Event outEvent);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetEventCount();

        public extern EventType rawType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The native get_type and set_type, taking the event as their first
        // argument as an instance call does; declared ahead of the property,
        // so they are the first methods of their names.
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern EventType get_type(Event self);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void set_type(Event self, EventType value);
        public EventType type
        {
            // Inlined into the caller, so the other types cost the native call alone.
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get
            {
                // Repaint, layout and used read as they are under every rule
                // of the GUI state; they are most of a GUI's events, so they
                // skip the native call. The type is the record's first field
                // (a pointer: the runtime calls out for IntPtr's operators).
                unsafe
                {
                    int* record = (int*)m_Ptr;
                    if (record != null)
                    {
                        int raw = *record;
                        if (raw == (int)EventType.Repaint || raw == (int)EventType.Layout || raw == (int)EventType.Used)
                            return (EventType)raw;
                    }
                }
                return get_type(this);
            }
            set { set_type(this, value); }
        }
        public extern int button
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern EventModifiers modifiers
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float pressure
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int clickCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern char character
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern string commandName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern KeyCode keyCode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector2 mousePosition
        {
            get { Vector2 v; Internal_GetMousePosition(out v); return v; }
            set { INTERNAL_CALL_Internal_SetMousePosition(ref value); }
        }
        public Vector2 delta
        {
            get { Vector2 v; Internal_GetMouseDelta(out v); return v; }
            set { INTERNAL_CALL_Internal_SetMouseDelta(ref value); }
        }
    }
}
