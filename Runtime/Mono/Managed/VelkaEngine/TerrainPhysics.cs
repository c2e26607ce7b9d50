using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // A terrain's heights, textures, details and trees. Scripts receive the
    // assets the engine holds; they cannot make new ones yet.
    public sealed class TerrainData : Object
    {
        TerrainData() { }
    }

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
