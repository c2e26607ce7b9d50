using System;
using VelkaEngine;

namespace VelkaTests
{
    // A terrain collider's data read and set from a script.
    public static class TerrainColliderProbe
    {
        // The data it had, another, none, then the first again.
        public static string ReadAndSet(TerrainCollider collider, TerrainData other)
        {
            TerrainData before = collider.terrainData;
            collider.terrainData = other;
            bool changed = collider.terrainData == other && other != before;
            collider.terrainData = null;
            bool cleared = collider.terrainData == null;
            collider.terrainData = before;
            return (before != null) + " " + changed + " " + cleared + " " + (collider.terrainData == before);
        }

        // Both calls on a collider whose native object is gone raise.
        public static string UseDestroyed(TerrainCollider collider, TerrainData data)
        {
            VelkaEngine.Object.DestroyImmediate(collider);
            int raised = 0;
            Action[] uses = { () => Keep(collider.terrainData), () => { collider.terrainData = data; } };
            foreach (Action use in uses)
            {
                try
                {
                    use();
                }
                catch (NullReferenceException)
                {
                    ++raised;
                }
            }
            return raised + " of " + uses.Length;
        }

        static void Keep(object value) { }
    }
}
