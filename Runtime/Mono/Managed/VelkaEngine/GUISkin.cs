using System;

namespace VelkaEngine
{
    // A set of styles for the GUI's controls; the built-in game skin is one.
    [Serializable]
    public sealed class GUISkin : ScriptableObject
    {
    }
}
