using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using Xunit;

namespace Quendril.ImgResize.Tests;

public sealed class ParallelTests : WorkDirectory
{
    /// <summary>What one piece of work gave: its bytes, or its exception's type and message.</summary>
    private static string Outcome(Func<byte[]> work)
    {
        try {
            return "ok " + Convert.ToBase64String(work());
        } catch (Exception error) {
            return error.GetType().Name + " " + error.Message;
        }
    }

    [Fact]
    public async Task ManyTasksAtOnceEachGetWhatTheyGetAlone()
    {
        // Sources of other sizes and contents, valid work of every kind with
        // several options, and failures of several kinds, interleaved.
        var sources = Enumerable.Range(0, 4).Select(i => Images.Pnm(30 + 7 * i, 20 + 5 * i, grey: i == 3, seed: i)).ToArray();
        string[] paths = sources.Select((bytes, i) => temp.Write($"source{i}.ppm", bytes)).ToArray();
        string missing = temp.File("missing.jpg");
        var work = new List<Func<int, byte[]>>();
        for (int i = 0; i < sources.Length; ++i) {
            byte[] data = sources[i];
            string path = paths[i];
            var jpeg = new ResizeOptions { Format = OutputFormat.Jpeg, Quality = 40 + 10 * i, Filter = (ResizeFilter)i };
            work.Add(_ => ImageResizer.Fit(data, 25, 25));
            work.Add(_ => ImageResizer.Percent(data, 150 + i, jpeg));
            work.Add(_ => ImageResizer.Exact(data, 100000, 100000));                 // too large
            work.Add(run => {
                string output = temp.File($"out-{i}-{run}.bmp");
                ImageResizer.Thumbnail(path, output, 16 + i);
                return File.ReadAllBytes(output);
            });
            work.Add(_ => System.Text.Encoding.UTF8.GetBytes(ImageResizer.Info(data).ToString()));
            work.Add(run => {
                ImageResizer.Fit(missing, temp.File($"never-{i}-{run}.png"), 10, 10); // missing input
                return Array.Empty<byte>();
            });
            work.Add(_ => ImageResizer.Thumbnail(Images.BmpBomb(), 10 + i));          // bomb
            work.Add(_ => ImageResizer.Fit(Images.NotAnImage, 10, 10, jpeg));       // not an image
            work.Add(_ => {
                using var output = new MemoryStream();
                ImageResizer.Exact(new MemoryStream(data), output, 13 + i, 11, jpeg with { Format = OutputFormat.Tga });
                return output.ToArray();
            });
        }

        string[] alone = work.Select((item, index) => Outcome(() => item(-1 - index))).ToArray();
        Assert.Contains(alone, outcome => outcome.StartsWith("ok "));
        Assert.Contains(alone, outcome => outcome.StartsWith("ImgResizeException Failed to load image '<memory>'"));

        // Every piece of work eight times, all started together and released
        // at once so that they overlap.
        const int Rounds = 8;
        using var start = new ManualResetEventSlim(false);
        Task<string>[] tasks = Enumerable.Range(0, Rounds * work.Count).Select(n => Task.Run(() => {
            start.Wait();
            return Outcome(() => work[n % work.Count](n));
        })).ToArray();
        start.Set();
        string[] together = await Task.WhenAll(tasks);

        for (int n = 0; n < together.Length; ++n)
            Assert.True(alone[n % work.Count] == together[n],
                        $"work {n % work.Count} in round {n / work.Count}: alone '{Shorten(alone[n % work.Count])}', " +
                        $"together '{Shorten(together[n])}'");
    }

    private static string Shorten(string text) => text.Length <= 120 ? text : text.Substring(0, 120) + "...";
}
