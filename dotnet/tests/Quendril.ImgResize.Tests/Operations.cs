using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Threading.Tasks;

namespace Quendril.ImgResize.Tests;

/// <summary>
/// One resize with its arguments, callable on a file, on bytes and on
/// streams, and the size it must give the 40x30 source.
/// </summary>
public sealed record Operation(
    string Name,
    int Width,
    int Height,
    Action<string, string, ResizeOptions?> File,
    Func<byte[], ResizeOptions?, byte[]> Bytes,
    Action<Stream, Stream, ResizeOptions?> Stream,
    Func<Stream, Stream, ResizeOptions?, Task> StreamAsync)
{
    public override string ToString() => Name;

    public static readonly IReadOnlyList<Operation> All = new[] {
        new Operation("exact 17x9", 17, 9,
                      (i, o, opt) => ImageResizer.Exact(i, o, 17, 9, opt),
                      (d, opt) => ImageResizer.Exact(d, 17, 9, opt),
                      (i, o, opt) => ImageResizer.Exact(i, o, 17, 9, opt),
                      (i, o, opt) => ImageResizer.ExactAsync(i, o, 17, 9, opt)),
        new Operation("fit 20x20", 20, 15,
                      (i, o, opt) => ImageResizer.Fit(i, o, 20, 20, opt),
                      (d, opt) => ImageResizer.Fit(d, 20, 20, opt),
                      (i, o, opt) => ImageResizer.Fit(i, o, 20, 20, opt),
                      (i, o, opt) => ImageResizer.FitAsync(i, o, 20, 20, opt)),
        // Fit enlarges as well: the box's height is the limit here.
        new Operation("fit 100x60", 80, 60,
                      (i, o, opt) => ImageResizer.Fit(i, o, 100, 60, opt),
                      (d, opt) => ImageResizer.Fit(d, 100, 60, opt),
                      (i, o, opt) => ImageResizer.Fit(i, o, 100, 60, opt),
                      (i, o, opt) => ImageResizer.FitAsync(i, o, 100, 60, opt)),
        new Operation("percent 50", 20, 15,
                      (i, o, opt) => ImageResizer.Percent(i, o, 50, opt),
                      (d, opt) => ImageResizer.Percent(d, 50, opt),
                      (i, o, opt) => ImageResizer.Percent(i, o, 50, opt),
                      (i, o, opt) => ImageResizer.PercentAsync(i, o, 50, opt)),
        // 40 x 2.5 = 100, 30 x 2.5 = 75.
        new Operation("percent 250", 100, 75,
                      (i, o, opt) => ImageResizer.Percent(i, o, 250, opt),
                      (d, opt) => ImageResizer.Percent(d, 250, opt),
                      (i, o, opt) => ImageResizer.Percent(i, o, 250, opt),
                      (i, o, opt) => ImageResizer.PercentAsync(i, o, 250, opt)),
        new Operation("thumbnail 8", 8, 6,
                      (i, o, opt) => ImageResizer.Thumbnail(i, o, 8, opt),
                      (d, opt) => ImageResizer.Thumbnail(d, 8, opt),
                      (i, o, opt) => ImageResizer.Thumbnail(i, o, 8, opt),
                      (i, o, opt) => ImageResizer.ThumbnailAsync(i, o, 8, opt)),
    };

    public static Operation Named(string name) => All.Single(operation => operation.Name == name);

    public static IEnumerable<object[]> Names => All.Select(operation => new object[] { operation.Name });
}
