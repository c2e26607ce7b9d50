namespace VelkaEngine
{
    // More value types that script fields hold; the engine reads and writes
    // their bytes in place.
    public struct Vector2 { public float x, y; }
    public struct Color32 { public byte r, g, b, a; }
}
