using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Threading.Tasks;
using Xunit;

namespace Quendril.ImgResize.Tests;

public sealed class ResizeTests : WorkDirectory
{
    public static IEnumerable<object[]> OperationsAndExtensions =>
        from operation in Operation.All
        from extension in new[] { ".png", ".jpg", ".bmp", ".tga" }
        select new object[] { operation.Name, extension };

    [Theory]
    [MemberData(nameof(OperationsAndExtensions))]
    public void AFileGetsTheDocumentedSizeInTheFormatOfItsExtension(string name, string extension)
    {
        Operation operation = Operation.Named(name);
        string output = temp.File("out" + extension);
        operation.File(source, output, null);
        ImageInfo info = ImageResizer.Info(output);
        string format = extension == ".jpg" ? "jpeg" : extension.Substring(1);
        Assert.Equal(new ImageInfo(operation.Width, operation.Height, format, new FileInfo(output).Length, 3), info);
    }

    public static IEnumerable<object[]> OperationsAndFormats =>
        from operation in Operation.All
        from format in Enum.GetValues(typeof(OutputFormat)).Cast<OutputFormat>()
        select new object[] { operation.Name, format };

    [Theory]
    [MemberData(nameof(OperationsAndFormats))]
    public async Task BytesAndStreamsHoldExactlyWhatTheFileHolds(string name, OutputFormat format)
    {
        Operation operation = Operation.Named(name);
        var options = new ResizeOptions { Format = format, Quality = 70, Filter = ResizeFilter.Lanczos3 };
        // Default writes a file by its extension and memory as PNG.
        string output = temp.File(format == OutputFormat.Default ? "out.png" : "out.img");
        operation.File(source, output, options);
        byte[] file = File.ReadAllBytes(output);

        Assert.Equal(file, operation.Bytes(Images.Source, options));

        using (var input = new MemoryStream(Images.Source))
        using (var result = new MemoryStream()) {
            operation.Stream(input, result, options);
            Assert.Equal(file, result.ToArray());
        }
        using (var input = new MemoryStream(Images.Source))
        using (var result = new MemoryStream()) {
            await operation.StreamAsync(input, result, options);
            Assert.Equal(file, result.ToArray());
        }
    }

    [Fact]
    public void ANamedFormatAppliesToAFileWhateverItsExtension()
    {
        string output = temp.File("photo.png");
        ImageResizer.Fit(source, output, 20, 20, new ResizeOptions { Format = OutputFormat.Jpeg });
        Assert.Equal("jpeg", ImageResizer.Info(output).Format);
        Assert.Equal("tga", ImageResizer.Info(ImageResizer.Fit(Images.Source, 20, 20,
                                                               new ResizeOptions { Format = OutputFormat.Tga })).Format);
    }

    [Fact]
    public void TheDefaultsAreBicubicQuality85AndPngInMemory()
    {
        byte[] withNull = ImageResizer.Percent(Images.Source, 250);
        Assert.Equal("png", ImageResizer.Info(withNull).Format);
        Assert.Equal(withNull, ImageResizer.Percent(Images.Source, 250, new ResizeOptions()));
        Assert.Equal(withNull, ImageResizer.Percent(Images.Source, 250, new ResizeOptions {
            Filter = ResizeFilter.Bicubic, Quality = 85, Format = OutputFormat.Png }));

        var jpeg = new ResizeOptions { Format = OutputFormat.Jpeg };
        Assert.Equal(ImageResizer.Percent(Images.Source, 250, jpeg),
                     ImageResizer.Percent(Images.Source, 250, jpeg with { Quality = 85 }));
    }

    [Fact]
    public void EachFilterResamplesDifferently()
    {
        byte[][] results = Enum.GetValues(typeof(ResizeFilter)).Cast<ResizeFilter>()
            .Select(filter => ImageResizer.Percent(Images.Source, 250, new ResizeOptions { Filter = filter }))
            .ToArray();
        Assert.Equal(4, results.Length);
        Assert.Equal(4, results.Select(Convert.ToBase64String).Distinct().Count());
    }

    [Fact]
    public void QualityTradesJpegSizeForFidelity()
    {
        var low = new ResizeOptions { Format = OutputFormat.Jpeg, Quality = 5 };
        int small = ImageResizer.Percent(Images.Source, 250, low).Length;
        int large = ImageResizer.Percent(Images.Source, 250, low with { Quality = 100 }).Length;
        Assert.True(small < large, $"quality 5 gave {small} bytes, quality 100 {large}");
    }

    [Fact]
    public void InputAndOutputMayBeTheSameFile()
    {
        string path = temp.Write("same.ppm", Images.Source);
        ImageResizer.Thumbnail(path, path, 8, new ResizeOptions { Format = OutputFormat.Png });
        Assert.Equal(new ImageInfo(8, 6, "png", new FileInfo(path).Length, 3), ImageResizer.Info(path));
    }

    [Fact]
    public void PathsAreUnicode()
    {
        string input = temp.Write(Path.Combine("ünïcødé 日本", "café ☕.ppm"), Images.Source);
        string output = Path.Combine(Path.GetDirectoryName(input)!, "smaller ✓.jpg");
        ImageResizer.Fit(input, output, 20, 20);
        Assert.Equal((20, 15, "jpeg"), (ImageResizer.Info(output).Width, ImageResizer.Info(output).Height,
                                        ImageResizer.Info(output).Format));
        Assert.Equal(1, ImageResizer.Batch(Path.GetDirectoryName(input)!, temp.File("батч"), 10, 10));
        Assert.True(File.Exists(Path.Combine(temp.File("батч"), "smaller ✓.jpg")));
    }

    [Fact]
    public void StreamsAreReadFromTheirPositionAndWrittenAtTheirs()
    {
        byte[] expected = ImageResizer.Fit(Images.Source, 20, 20);
        byte[] prefix = { 1, 2, 3, 4, 5 };
        // An input whose image starts at the current position, in a
        // MemoryStream whose buffer is visible (read in place) and in one
        // that cannot seek (copied).
        var framed = prefix.Concat(Images.Source).ToArray();
        foreach (Stream input in new Stream[] { new MemoryStream(framed, 0, framed.Length, false, true),
                                                new ForwardOnlyStream(framed) }) {
            input.ReadExactly(new byte[prefix.Length]);
            using var output = new MemoryStream();
            output.Write(prefix);
            ImageResizer.Fit(input, output, 20, 20);
            Assert.Equal(prefix.Concat(expected), output.ToArray());
            if (input.CanSeek)
                Assert.Equal(input.Length, input.Position);
            Assert.True(input.CanRead, "the input stream stays open");
            Assert.True(output.CanWrite, "the output stream stays open");
        }
    }

    [Fact]
    public async Task AsyncStreamsReadAndWriteThroughTheStreamsAsynchronousCalls()
    {
        var input = new ForwardOnlyStream(Images.Source);
        var output = new RecordingStream();
        await ImageResizer.ThumbnailAsync(input, output, 8);
        Assert.True(input.AsyncReads > 0);
        Assert.Equal(0, input.SyncReads);
        Assert.True(output.AsyncWrites > 0);
        Assert.Equal(0, output.SyncWrites);
        Assert.Equal(ImageResizer.Thumbnail(Images.Source, 8), output.ToArray());
    }

    [Fact]
    public async Task ACancelledTokenStopsTheAsyncCopy()
    {
        using var cancelled = new System.Threading.CancellationTokenSource();
        cancelled.Cancel();
        var output = new RecordingStream();
        await Assert.ThrowsAnyAsync<OperationCanceledException>(
            () => ImageResizer.FitAsync(new ForwardOnlyStream(Images.Source), output, 20, 20, null, cancelled.Token));
        Assert.Equal(0, output.Length);
    }
}

/// <summary>A stream that can only be read forward, counting its reads.</summary>
public sealed class ForwardOnlyStream : Stream
{
    private readonly MemoryStream inner;

    public ForwardOnlyStream(byte[] bytes) => inner = new MemoryStream(bytes, writable: false);

    public int SyncReads { get; private set; }
    public int AsyncReads { get; private set; }

    public override bool CanRead => true;
    public override bool CanSeek => false;
    public override bool CanWrite => false;
    public override long Length => throw new NotSupportedException();
    public override long Position { get => throw new NotSupportedException(); set => throw new NotSupportedException(); }

    public override int Read(byte[] buffer, int offset, int count)
    {
        ++SyncReads;
        return inner.Read(buffer, offset, count);
    }

    public override int Read(Span<byte> buffer)
    {
        ++SyncReads;
        return inner.Read(buffer);
    }

    public override async ValueTask<int> ReadAsync(Memory<byte> buffer, System.Threading.CancellationToken cancellationToken = default)
    {
        ++AsyncReads;
        await Task.Yield();
        cancellationToken.ThrowIfCancellationRequested();
        return inner.Read(buffer.Span);
    }

    public override Task<int> ReadAsync(byte[] buffer, int offset, int count, System.Threading.CancellationToken cancellationToken) =>
        ReadAsync(buffer.AsMemory(offset, count), cancellationToken).AsTask();

    public override void Flush() { }
    public override long Seek(long offset, SeekOrigin origin) => throw new NotSupportedException();
    public override void SetLength(long value) => throw new NotSupportedException();
    public override void Write(byte[] buffer, int offset, int count) => throw new NotSupportedException();
}

/// <summary>A MemoryStream that counts its synchronous and asynchronous writes.</summary>
public sealed class RecordingStream : MemoryStream
{
    public int SyncWrites { get; private set; }
    public int AsyncWrites { get; private set; }

    public override void Write(byte[] buffer, int offset, int count)
    {
        ++SyncWrites;
        base.Write(buffer, offset, count);
    }

    public override void Write(ReadOnlySpan<byte> buffer)
    {
        ++SyncWrites;
        base.Write(buffer);
    }

    public override Task WriteAsync(byte[] buffer, int offset, int count, System.Threading.CancellationToken cancellationToken)
    {
        ++AsyncWrites;
        cancellationToken.ThrowIfCancellationRequested();
        base.Write(buffer, offset, count);
        return Task.CompletedTask;
    }

    public override ValueTask WriteAsync(ReadOnlyMemory<byte> buffer, System.Threading.CancellationToken cancellationToken = default)
    {
        ++AsyncWrites;
        cancellationToken.ThrowIfCancellationRequested();
        base.Write(buffer.Span);
        return ValueTask.CompletedTask;
    }
}
