using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public partial class Material : Object
    {
        internal Material() {}

        // Sets up the pass of the material's shader for the immediate
        // drawing that follows; false when the pass has nothing to draw with
        // (no such pass, a grab pass, no vertex program).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SetPass(int pass);
    }
}
