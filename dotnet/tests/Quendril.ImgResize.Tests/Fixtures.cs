using System;
using System.Collections.Generic;
using System.IO;
using System.Text;

namespace Quendril.ImgResize.Tests;

/// <summary>A fresh directory for one test class, removed afterwards.</summary>
public sealed class TempDirectory : IDisposable
{
    public TempDirectory()
    {
        Path = System.IO.Path.Combine(System.IO.Path.GetTempPath(), "imgresize-dotnet-" + Guid.NewGuid().ToString("N"));
        Directory.CreateDirectory(Path);
    }

    public string Path { get; }

    public string File(string name) => System.IO.Path.Combine(Path, name);

    /// <summary>The path of a file to be made, its directory created.</summary>
    public string Prepare(string name)
    {
        string path = File(name);
        Directory.CreateDirectory(System.IO.Path.GetDirectoryName(path)!);
        return path;
    }

    public string Write(string name, byte[] bytes)
    {
        string path = Prepare(name);
        System.IO.File.WriteAllBytes(path, bytes);
        return path;
    }

    public void Dispose()
    {
        try {
            Directory.Delete(Path, recursive: true);
        } catch (IOException) {
        }
    }
}

/// <summary>
/// A test class's fresh directory (xunit makes one instance a test), holding
/// the 40x30 source as source.ppm.
/// </summary>
public abstract class WorkDirectory : IDisposable
{
    protected readonly TempDirectory temp = new();
    protected readonly string source;

    protected WorkDirectory() => source = temp.Write("source.ppm", Images.Source);

    public void Dispose() => temp.Dispose();
}

/// <summary>Small images made in memory.</summary>
public static class Images
{
    /// <summary>
    /// A binary PPM (RGB) or PAM-free grey PGM of width x height whose pixels
    /// vary in both directions, so every filter and size gives other bytes.
    /// </summary>
    public static byte[] Pnm(int width, int height, bool grey = false, int seed = 0)
    {
        int channels = grey ? 1 : 3;
        byte[] header = Encoding.ASCII.GetBytes($"P{(grey ? 5 : 6)}\n{width} {height}\n255\n");
        byte[] bytes = new byte[header.Length + width * height * channels];
        header.CopyTo(bytes, 0);
        int i = header.Length;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    bytes[i++] = (byte)((x * 255 / Math.Max(1, width - 1)) ^ (y * 37 + c * 91 + seed * 13 + (x * y % 17)));
        return bytes;
    }

    /// <summary>The 40x30 RGB source most tests resize.</summary>
    public static readonly byte[] Source = Pnm(40, 30);

    /// <summary>
    /// A BMP of 54 bytes whose header claims 26754 x 26754 24-bit pixels: a
    /// decompression bomb the library refuses before taking pixel memory.
    /// </summary>
    public static byte[] BmpBomb()
    {
        var bytes = new List<byte> { (byte)'B', (byte)'M' };
        void Put32(uint value) => bytes.AddRange(BitConverter.GetBytes(value));
        void Put16(ushort value) => bytes.AddRange(BitConverter.GetBytes(value));
        Put32(54); Put32(0); Put32(54); Put32(40);
        Put32(26754); Put32(26754); Put16(1); Put16(24);
        Put32(0); Put32(0); Put32(2835); Put32(2835); Put32(0); Put32(0);
        return bytes.ToArray();
    }

    /// <summary>A PPM header claiming 26754 x 26754 pixels, followed by one.</summary>
    public static byte[] PnmBomb()
    {
        byte[] header = Encoding.ASCII.GetBytes("P6\n26754 26754\n255\n");
        byte[] bytes = new byte[header.Length + 3];
        header.CopyTo(bytes, 0);
        bytes[header.Length] = 1;
        return bytes;
    }

    /// <summary>Bytes no decoder claims.</summary>
    public static readonly byte[] NotAnImage = Encoding.ASCII.GetBytes("this is a text file, not an image\n");
}
