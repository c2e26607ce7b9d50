using System;

namespace VelkaEngine
{
    // What internal calls of the engine raise for misuse that no system
    // exception names.
    public class VelkaException : Exception
    {
        public VelkaException() : base("A Velka error has occurred.") {}
        public VelkaException(string message) : base(message) {}
        public VelkaException(string message, Exception innerException) : base(message, innerException) {}
    }
}
