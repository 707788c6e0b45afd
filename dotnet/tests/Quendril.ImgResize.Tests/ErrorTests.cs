using System;
using System.Collections.Generic;
using System.IO;
using System.Threading.Tasks;
using Xunit;

namespace Quendril.ImgResize.Tests;

public sealed class ErrorTests : WorkDirectory
{
    private static string Failure(Action call) => Assert.Throws<ImgResizeException>(call).Message;

    [Fact]
    public void AMissingFileRaisesTheLibraryMessageNamingIt()
    {
        string missing = temp.File("missing.png");
        string output = temp.File("out.png");
        Assert.Equal($"Failed to load image '{missing}': can't fopen",
                     Failure(() => ImageResizer.Exact(missing, output, 5, 5)));
        foreach (Action call in new Action[] {
                     () => ImageResizer.Fit(missing, output, 5, 5),
                     () => ImageResizer.Percent(missing, output, 50),
                     () => ImageResizer.Thumbnail(missing, output, 5) })
            Assert.Equal($"Failed to inspect or load image '{missing}': can't fopen", Failure(call));
        Assert.Equal($"Failed to stat file: {missing}", Failure(() => ImageResizer.Info(missing)));
        Assert.Equal($"Failed to open input directory: {missing}",
                     Failure(() => ImageResizer.Batch(missing, temp.File("out"), 5, 5)));
        Assert.False(File.Exists(output));
    }

    [Fact]
    public void AnOutputThatCannotBeWrittenRaisesTheWritersMessage()
    {
        string output = temp.File(Path.Combine("no such directory", "out.png"));
        Assert.Equal($"Failed to write PNG output: {output}", Failure(() => ImageResizer.Fit(source, output, 5, 5)));
    }

    // A file too short for the size its header claims is refused before any
    // pixel memory is taken; its header is still described by Info.
    public static IEnumerable<object[]> Bombs => new[] {
        new object[] { "bmp", Images.BmpBomb(), "file of 54 bytes cannot hold 26754x26754 pixels (at least 2147383108 bytes needed)" },
        new object[] { "ppm", Images.PnmBomb(), "file of 22 bytes cannot hold 26754x26754 pixels (at least " },
    };

    [Theory]
    [MemberData(nameof(Bombs))]
    public void ABombIsRefusedFromAFileAndFromMemory(string extension, byte[] bomb, string reason)
    {
        string path = temp.Write("bomb." + extension, bomb);
        Assert.StartsWith($"Failed to load image '{path}': {reason}",
                          Failure(() => ImageResizer.Exact(path, temp.File("out.png"), 10, 10)));
        Assert.StartsWith($"Failed to load image '<memory>': {reason}",
                          Failure(() => ImageResizer.Exact(bomb, 10, 10)));
        Assert.StartsWith("Failed to ", Failure(() => ImageResizer.Fit(bomb, 10, 10)));
        Assert.Equal((26754, 26754), (ImageResizer.Info(bomb).Width, ImageResizer.Info(bomb).Height));
        Assert.Equal((26754, 26754, (long)bomb.Length),
                     (ImageResizer.Info(path).Width, ImageResizer.Info(path).Height, ImageResizer.Info(path).FileSize));
    }

    [Fact]
    public void DataNoDecoderReadsIsAFailureNotACrash()
    {
        string path = temp.Write("notes.png", Images.NotAnImage);
        Assert.StartsWith($"Failed to load image '{path}': ", Failure(() => ImageResizer.Exact(path, temp.File("o.png"), 4, 4)));
        Assert.StartsWith("Failed to load image '<memory>': ", Failure(() => ImageResizer.Exact(Images.NotAnImage, 4, 4)));
        Assert.StartsWith("Failed to read image info for '<memory>': ", Failure(() => ImageResizer.Info(Images.NotAnImage)));
        Assert.StartsWith($"Failed to read image info for '{path}': ", Failure(() => ImageResizer.Info(path)));
        using var output = new MemoryStream();
        Assert.StartsWith("Failed to ", Failure(() => ImageResizer.Thumbnail(new MemoryStream(Images.NotAnImage), output, 4)));
        Assert.Equal(0, output.Length);
    }

    [Fact]
    public void ATargetBeyondTheLimitsIsRefused()
    {
        Assert.Equal("Target dimensions too large: 100000x100000",
                     Failure(() => ImageResizer.Exact(Images.Source, 100000, 100000)));
        // 200 x 21474836.47 exceeds an int side.
        string wide = temp.Write("wide.ppm", Images.Pnm(200, 2));
        Assert.Equal("Invalid percent: 2147483647 (target size out of range for 200x2)",
                     Failure(() => ImageResizer.Percent(wide, temp.File("big.png"), int.MaxValue)));
    }

    // Every argument error is raised before the library is called, with the
    // name of the parameter at fault.
    public static IEnumerable<object[]> BadArguments()
    {
        string p = "in.png", q = "out.png";
        byte[] d = Images.Source;
        var readable = new MemoryStream(d);
        var unreadable = new MemoryStream();
        unreadable.Dispose();
        var readOnly = new MemoryStream(new byte[16], writable: false);
        object[] Case(string parameter, Type type, Action call) => new object[] { parameter, type, call };
        return new[] {
            Case("input", typeof(ArgumentNullException), () => ImageResizer.Fit((string)null!, q, 5, 5)),
            Case("output", typeof(ArgumentNullException), () => ImageResizer.Exact(p, (string)null!, 5, 5)),
            Case("input", typeof(ArgumentException), () => ImageResizer.Percent("", q, 5)),
            Case("output", typeof(ArgumentException), () => ImageResizer.Thumbnail(p, "a\0b.png", 5)),
            Case("input", typeof(ArgumentException), () => ImageResizer.Fit("\ud800.png", q, 5, 5)),
            Case("path", typeof(ArgumentNullException), () => ImageResizer.Info((string)null!)),
            Case("path", typeof(ArgumentException), () => ImageResizer.Info("")),
            Case("inputDirectory", typeof(ArgumentNullException), () => ImageResizer.Batch(null!, q, 5, 5)),
            Case("outputDirectory", typeof(ArgumentException), () => ImageResizer.Batch(p, "", 5, 5)),
            Case("width", typeof(ArgumentOutOfRangeException), () => ImageResizer.Exact(p, q, 0, 5)),
            Case("height", typeof(ArgumentOutOfRangeException), () => ImageResizer.Exact(d, 5, -1)),
            Case("maxWidth", typeof(ArgumentOutOfRangeException), () => ImageResizer.Fit(d, -5, 5)),
            Case("maxHeight", typeof(ArgumentOutOfRangeException), () => ImageResizer.Batch(p, q, 5, 0)),
            Case("percent", typeof(ArgumentOutOfRangeException), () => ImageResizer.Percent(p, q, 0)),
            Case("size", typeof(ArgumentOutOfRangeException), () => ImageResizer.Thumbnail(d, int.MinValue)),
            Case("data", typeof(ArgumentException), () => ImageResizer.Fit(ReadOnlySpan<byte>.Empty, 5, 5)),
            Case("data", typeof(ArgumentException), () => ImageResizer.Info(Array.Empty<byte>())),
            Case("input", typeof(ArgumentNullException), () => ImageResizer.Fit((Stream)null!, new MemoryStream(), 5, 5)),
            Case("output", typeof(ArgumentNullException), () => ImageResizer.Fit(readable, (Stream)null!, 5, 5)),
            Case("input", typeof(ArgumentException), () => ImageResizer.Exact(unreadable, new MemoryStream(), 5, 5)),
            Case("output", typeof(ArgumentException), () => ImageResizer.Thumbnail(readable, readOnly, 5)),
            Case("input", typeof(ArgumentException), () => ImageResizer.Percent(new MemoryStream(), new MemoryStream(), 5)),
            Case("output", typeof(ArgumentNullException), () => ImageResizer.FitAsync(readable, null!, 5, 5)),
            Case("width", typeof(ArgumentOutOfRangeException), () => ImageResizer.ExactAsync(readable, new MemoryStream(), 0, 5)),
            Case("Quality", typeof(ArgumentOutOfRangeException), () => _ = new ResizeOptions { Quality = 0 }),
            Case("Quality", typeof(ArgumentOutOfRangeException), () => _ = new ResizeOptions { Quality = 101 }),
            Case("Filter", typeof(ArgumentOutOfRangeException), () => _ = new ResizeOptions { Filter = (ResizeFilter)4 }),
            Case("Format", typeof(ArgumentOutOfRangeException), () => _ = new ResizeOptions { Format = (OutputFormat)(-1) }),
        };
    }

    [Theory]
    [MemberData(nameof(BadArguments))]
    public void BadArgumentsRaiseArgumentExceptions(string parameter, Type type, Action call)
    {
        ArgumentException error = (ArgumentException)Assert.Throws(type, call);
        Assert.Equal(parameter, error.ParamName);
    }
}
