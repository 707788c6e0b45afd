using System;
using System.IO;
using System.Linq;
using Xunit;

namespace Quendril.ImgResize.Tests;

public sealed class BatchAndInfoTests : WorkDirectory
{
    [Fact]
    public void BatchFitsTheImagesOfOneDirectoryAndCountsThoseWritten()
    {
        string input = temp.File("in");
        Directory.CreateDirectory(input);
        foreach (string name in new[] { "a.png", "b.JPG", "c.bmp", Path.Combine("sub", "d.png") })
            ImageResizer.Exact(source, temp.Prepare(Path.Combine("in", name)), 40, 30);
        temp.Write(Path.Combine("in", "notes.txt"), Images.NotAnImage);
        temp.Write(Path.Combine("in", "broken.png"), Images.NotAnImage);

        string output = temp.File("out");
        Assert.Equal(3, ImageResizer.Batch(input, output, 20, 20));
        Assert.Equal(new[] { "a.png", "b.JPG", "c.bmp" },
                     Directory.GetFileSystemEntries(output).Select(Path.GetFileName).OrderBy(n => n, StringComparer.Ordinal));
        foreach (var (name, format) in new[] { ("a.png", "png"), ("b.JPG", "jpeg"), ("c.bmp", "bmp") }) {
            ImageInfo info = ImageResizer.Info(Path.Combine(output, name));
            Assert.Equal((20, 15, format), (info.Width, info.Height, info.Format));
        }
    }

    [Fact]
    public void BatchWritesTheFormatTheOptionsName()
    {
        string input = temp.File("in");
        ImageResizer.Exact(source, temp.Prepare(Path.Combine("in", "a.png")), 40, 30);
        Assert.Equal(1, ImageResizer.Batch(input, input, 10, 10, new ResizeOptions { Format = OutputFormat.Tga }));
        // TGA has no signature: a file's info would name it by its extension,
        // the bytes' info by the decoder that reads them.
        ImageInfo info = ImageResizer.Info(File.ReadAllBytes(Path.Combine(input, "a.png")));
        Assert.Equal((10, 8, "tga"), (info.Width, info.Height, info.Format));
    }

    [Fact]
    public void InfoReadsFilesAndBytesAlike()
    {
        string grey = temp.File("grey.png");
        ImageResizer.Exact(temp.Write("grey.pgm", Images.Pnm(12, 7, grey: true)), grey, 12, 7);
        byte[] bytes = File.ReadAllBytes(grey);
        Assert.Equal(new ImageInfo(12, 7, "png", bytes.Length, 1), ImageResizer.Info(grey));
        Assert.Equal(new ImageInfo(12, 7, "png", bytes.Length, 1), ImageResizer.Info(bytes));

        byte[] jpeg = ImageResizer.Exact(Images.Source, 33, 21, new ResizeOptions { Format = OutputFormat.Jpeg });
        Assert.Equal(new ImageInfo(33, 21, "jpeg", jpeg.Length, 3), ImageResizer.Info(jpeg));
        // Only the header is needed: a cut-off file is still described.
        Assert.Equal((33, 21), (ImageResizer.Info(jpeg.AsSpan(0, jpeg.Length / 2)).Width,
                                ImageResizer.Info(jpeg.AsSpan(0, jpeg.Length / 2)).Height));
    }
}
