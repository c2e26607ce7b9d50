using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // A terrain's heightmap as a collider, with its trees' colliders while
    // playing.
    public class TerrainCollider : Collider
    {
        public extern TerrainData terrainData
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
