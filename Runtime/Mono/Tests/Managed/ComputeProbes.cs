using VelkaEngine;
using VelkaEngine.Rendering;

namespace VelkaTests
{
    // Compute shaders, compute buffers and variant collections driven from a
    // script; each probe answers what the script saw, "|"-separated.
    public static class ComputeProbe
    {
        public static string Buffers()
        {
            ComputeBuffer b = new ComputeBuffer(10, 16);
            string seen = b.count + "|" + b.stride;
            b.SetData(new float[25]);
            b.GetData(new float[250]);
            ComputeBuffer.CopyCount(b, b, 0);
            ComputeBuffer a = new ComputeBuffer(4, 4, ComputeBufferType.Append);
            ComputeBuffer.CopyCount(a, b, 8);
            ComputeBuffer.CopyCount(null, b, 8);
            b.Release();
            b.SetData(new float[4]);
            a.Dispose();
            return seen + "|" + b.count;
        }

        public static string Dispatch(ComputeShader shader)
        {
            int k = shader.FindKernel("A");
            int missing = shader.FindKernel("Nope");
            int nullName = shader.FindKernel(null);
            shader.SetFloat("x", 1.0f);
            shader.SetInt("z", 2);
            shader.SetVector("loose", new Vector4 { x = 1, y = 2, z = 3, w = 4 });
            shader.SetFloats("twice", 1.0f, 2.0f);
            shader.SetInts("y", 3);
            shader.SetFloat(null, 1.0f);
            ComputeBuffer b = new ComputeBuffer(4, 4);
            shader.SetBuffer(k, "_Data", b);
            shader.SetBuffer(k, "_Result", null);
            shader.SetBuffer(7, "_Data", b);
            shader.SetTexture(k, "_In", null);
            shader.Dispatch(k, 1, 2, 3);
            shader.Dispatch(-1, 1, 1, 1);
            b.Release();
            return k + "|" + missing + "|" + nullName;
        }

        public static string Collection(Shader shader)
        {
            ShaderVariantCollection c = new ShaderVariantCollection();
            ShaderVariantCollection.ShaderVariant fog = new ShaderVariantCollection.ShaderVariant(shader, PassType.Normal, " FOG_EXP2\t");
            bool added = c.Add(fog);
            bool again = c.Add(fog);
            bool contains = c.Contains(new ShaderVariantCollection.ShaderVariant(shader, PassType.Normal, "FOG_EXP2"));
            bool badPass = c.Add(new ShaderVariantCollection.ShaderVariant(shader, (PassType)12, "FOG_EXP2"));
            bool noShader = c.Add(new ShaderVariantCollection.ShaderVariant(null, PassType.Normal));
            bool nullKeywords = c.Add(new ShaderVariantCollection.ShaderVariant(shader, PassType.Vertex, null));
            int shaders = c.shaderCount;
            int variants = c.variantCount;
            c.WarmUp();
            bool warmed = c.isWarmedUp;
            bool removed = c.Remove(fog);
            bool warmedAfterRemove = c.isWarmedUp;
            int left = c.shaderCount;
            c.Clear();
            Shader.WarmupAllShaders();
            return added + "|" + again + "|" + contains + "|" + badPass + "|" + noShader + "|" + nullKeywords + "|" + shaders + "|" + variants +
                   "|" + warmed + "|" + removed + "|" + warmedAfterRemove + "|" + left + "|" + c.shaderCount;
        }
    }
}
