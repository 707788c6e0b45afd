// The .NET binding measured against the C library it calls (bench/dotnet/run.sh).
//
//   ImgResizeBench PHOTOS_DIR OUT_DIR [ROUNDS]
//
// Times of 1 and 2 are the thread's CPU time (and wall time beside it).
//
// 1. Overhead on W5-like work: each photograph of PHOTOS_DIR fitted into
//    400x400 as a JPEG, from file to file and from bytes to bytes, by the
//    binding (ImageResizer.Fit), by a direct C call (the library's function
//    called through an unmanaged function pointer, arguments prepared
//    beforehand, one context set up once and reused) and by a direct C call
//    with a context made, set up and freed around it. The three take turns
//    photograph by photograph; a round sums each.
// 2. The same on a tiny image (64x48), where the work is small enough for the
//    per-call cost to show: microseconds per call of the binding, of the
//    direct call with a reused context, and of the direct call with a context
//    made and freed around each call (the binding's choice).
// 3. Throughput: the photographs fitted by 1 task, then by 2 tasks at once,
//    alternating; the same from memory by direct C calls, for comparison.
using System.Diagnostics;
using System.Runtime.InteropServices;
using System.Text;
using Quendril.ImgResize;

unsafe
{
    if (args.Length < 2) {
        Console.Error.WriteLine("usage: ImgResizeBench PHOTOS_DIR OUT_DIR [ROUNDS]");
        return 2;
    }
    string photosDir = args[0], outDir = args[1];
    int rounds = args.Length > 2 ? int.Parse(args[2]) : 15;
    Directory.CreateDirectory(outDir);
    string[] photos = Directory.GetFiles(photosDir, "*.jpg").OrderBy(p => p, StringComparer.Ordinal).ToArray();
    if (photos.Length == 0) {
        Console.Error.WriteLine($"no .jpg files in {photosDir}");
        return 2;
    }
    byte[][] photoBytes = photos.Select(File.ReadAllBytes).ToArray();

    // The library the binding loads, and its functions as plain C calls.
    IntPtr library = NativeLibrary.Load(Path.Combine(AppContext.BaseDirectory, "libquendril-imgresize.so"));
    var contextNew = (delegate* unmanaged<IntPtr>)NativeLibrary.GetExport(library, "imgresize_context_new");
    var contextFree = (delegate* unmanaged<IntPtr, void>)NativeLibrary.GetExport(library, "imgresize_context_free");
    var setTarget = (delegate* unmanaged<IntPtr, int, int, int, int>)NativeLibrary.GetExport(library, "imgresize_context_set_target");
    var setFormat = (delegate* unmanaged<IntPtr, byte*, int>)NativeLibrary.GetExport(library, "imgresize_context_set_format");
    var resizeFile = (delegate* unmanaged<IntPtr, byte*, byte*, int>)NativeLibrary.GetExport(library, "imgresize_resize_file");
    var resizeMemory = (delegate* unmanaged<IntPtr, byte*, nuint, byte**, nuint*, int>)NativeLibrary.GetExport(library, "imgresize_resize_memory");
    var infoMemory = (delegate* unmanaged<IntPtr, byte*, nuint, byte*>)NativeLibrary.GetExport(library, "imgresize_info_memory");
    var free = (delegate* unmanaged<void*, void>)NativeLibrary.GetExport(library, "imgresize_free");
    const int RuleFit = 1, RuleThumbnail = 3;

    static byte[] Z(string text) => Encoding.UTF8.GetBytes(text + "\0");
    byte[][] inputZ = photos.Select(Z).ToArray();
    byte[][] outputZ = photos.Select(p => Z(Path.Combine(outDir, "c-" + Path.GetFileName(p)))).ToArray();
    string[] outputNet = photos.Select(p => Path.Combine(outDir, "net-" + Path.GetFileName(p))).ToArray();

    // W5's outputs are JPEGs (quality 85) named as their inputs; the memory
    // variants name the format, since memory output is PNG by default.
    IntPtr context = contextNew();
    setTarget(context, RuleFit, 400, 400);
    IntPtr jpegContext = contextNew();
    setTarget(jpegContext, RuleFit, 400, 400);
    fixed (byte* jpegName = "jpeg\0"u8)
        setFormat(jpegContext, jpegName);
    var jpeg = new ResizeOptions { Format = OutputFormat.Jpeg };

    void DirectFile(int i)
    {
        fixed (byte* input = inputZ[i])
        fixed (byte* output = outputZ[i])
            if (resizeFile(context, input, output) == 0)
                throw new InvalidOperationException("direct resize failed");
    }

    void DirectMemory(int i)
    {
        byte* result = null;
        nuint size = 0;
        fixed (byte* input = photoBytes[i])
            if (resizeMemory(jpegContext, input, (nuint)photoBytes[i].Length, &result, &size) == 0)
                throw new InvalidOperationException("direct resize failed");
        free(result);
    }

    // The direct calls again, with a context made, set up and freed around
    // each call, as the binding does.
    void DirectFileFreshContext(int i)
    {
        IntPtr fresh = contextNew();
        setTarget(fresh, RuleFit, 400, 400);
        fixed (byte* input = inputZ[i])
        fixed (byte* output = outputZ[i])
            if (resizeFile(fresh, input, output) == 0)
                throw new InvalidOperationException("direct resize failed");
        contextFree(fresh);
    }

    void DirectMemoryFreshContext(int i)
    {
        IntPtr fresh = contextNew();
        setTarget(fresh, RuleFit, 400, 400);
        fixed (byte* jpegName = "jpeg\0"u8)
            setFormat(fresh, jpegName);
        byte* result = null;
        nuint size = 0;
        fixed (byte* input = photoBytes[i])
            if (resizeMemory(fresh, input, (nuint)photoBytes[i].Length, &result, &size) == 0)
                throw new InvalidOperationException("direct resize failed");
        free(result);
        contextFree(fresh);
    }

    void BindingFile(int i) => ImageResizer.Fit(photos[i], outputNet[i], 400, 400);
    void BindingMemory(int i) => ImageResizer.Fit(photoBytes[i], 400, 400, jpeg);

    Console.WriteLine($"Load average at start: {File.ReadAllText("/proc/loadavg").Trim()}");
    Console.WriteLine($"{photos.Length} photographs from {photosDir}, {rounds} rounds, .NET {Environment.Version}");
    Console.WriteLine();

    // The binding's results are the library's.
    byte* check = null;
    nuint checkSize = 0;
    fixed (byte* input = photoBytes[0])
        resizeMemory(jpegContext, input, (nuint)photoBytes[0].Length, &check, &checkSize);
    bool same = new ReadOnlySpan<byte>(check, (int)checkSize).SequenceEqual(ImageResizer.Fit(photoBytes[0], 400, 400, jpeg));
    free(check);
    if (!same)
        throw new InvalidOperationException("the binding's bytes differ from the library's");

    // ---- 1. W5-like photographs -------------------------------------------------
    // Times are the thread's CPU time, which other processes on the machine
    // do not lengthen by taking the core away, and wall time beside it.
    Console.WriteLine("| work | direct C call, median CPU ms a round | direct, context per call | binding | context per call / direct, CPU, all rounds | binding / direct, CPU, all rounds | binding / direct, CPU, median of rounds | binding / direct, wall, all rounds |");
    Console.WriteLine("|---|---:|---:|---:|---:|---:|---:|---:|");
    foreach (var (name, variants) in new (string, Action<int>[])[] {
                 ("fit 400x400, file to file", new Action<int>[] { DirectFile, DirectFileFreshContext, BindingFile }),
                 ("fit 400x400, bytes to JPEG bytes", new Action<int>[] { DirectMemory, DirectMemoryFreshContext, BindingMemory }) }) {
        var times = variants.Select(_ => new List<(double Cpu, double Wall)>()).ToArray();
        for (int round = -1; round < rounds; ++round) { // round -1 warms up
            var sums = new (double Cpu, double Wall)[variants.Length];
            for (int i = 0; i < photos.Length; ++i)
                for (int k = 0; k < variants.Length; ++k) {
                    // Each variant goes first, second and last in turn.
                    int v = (k + i + Math.Max(round, 0)) % variants.Length;
                    sums[v] = Add(sums[v], Measure(() => variants[v](i)));
                }
            if (round >= 0)
                for (int v = 0; v < variants.Length; ++v)
                    times[v].Add(sums[v]);
        }
        double CpuTotal(int v) => times[v].Sum(t => t.Cpu) / times[0].Sum(t => t.Cpu);
        double bindingMedian = Median(times[2].Zip(times[0], (b, d) => b.Cpu / d.Cpu));
        double wallTotal = times[2].Sum(t => t.Wall) / times[0].Sum(t => t.Wall);
        Console.WriteLine($"| {name} ({photos.Length} photographs) | {Median(times[0].Select(t => t.Cpu)) * 1e3:F1} | " +
                          $"{Median(times[1].Select(t => t.Cpu)) * 1e3:F1} | {Median(times[2].Select(t => t.Cpu)) * 1e3:F1} | " +
                          $"{CpuTotal(1):F4} | {CpuTotal(2):F4} | {bindingMedian:F4} | {wallTotal:F4} |");
    }
    Console.WriteLine();

    // ---- 2. The cost of a call -----------------------------------------------------
    byte[] tiny = ImageResizer.Exact(photoBytes[0], 64, 48);
    IntPtr thumbContext = contextNew();
    setTarget(thumbContext, RuleThumbnail, 16, 0);
    const int Calls = 2000;
    var perCall = new (string Name, Action Call)[] {
        ("info of a 64x48 PNG in memory: direct, reused context", () => {
            fixed (byte* p = tiny) infoMemory(context, p, (nuint)tiny.Length);
        }),
        ("info of a 64x48 PNG in memory: direct, context per call", () => {
            IntPtr c = contextNew();
            fixed (byte* p = tiny) infoMemory(c, p, (nuint)tiny.Length);
            contextFree(c);
        }),
        ("info of a 64x48 PNG in memory: binding (ImageResizer.Info)", () => ImageResizer.Info(tiny)),
        ("thumbnail 16 of a 64x48 PNG in memory: direct, reused context", () => {
            byte* result = null;
            nuint size = 0;
            fixed (byte* p = tiny) resizeMemory(thumbContext, p, (nuint)tiny.Length, &result, &size);
            free(result);
        }),
        ("thumbnail 16 of a 64x48 PNG in memory: direct, context per call", () => {
            IntPtr c = contextNew();
            setTarget(c, RuleThumbnail, 16, 0);
            byte* result = null;
            nuint size = 0;
            fixed (byte* p = tiny) resizeMemory(c, p, (nuint)tiny.Length, &result, &size);
            free(result);
            contextFree(c);
        }),
        ("thumbnail 16 of a 64x48 PNG in memory: binding (ImageResizer.Thumbnail)", () => ImageResizer.Thumbnail(tiny, 16)),
    };
    var perCallTimes = perCall.Select(_ => new List<double>()).ToArray();
    for (int round = -1; round < rounds; ++round)
        for (int v = 0; v < perCall.Length; ++v) {
            Action call = perCall[(v + Math.Max(round, 0)) % perCall.Length].Call;
            int index = (v + Math.Max(round, 0)) % perCall.Length;
            double seconds = Measure(() => {
                for (int n = 0; n < Calls; ++n)
                    call();
            }).Cpu;
            if (round >= 0)
                perCallTimes[index].Add(seconds / Calls);
        }
    Console.WriteLine($"| call ({Calls} calls a round) | median CPU µs a call | best round CPU µs a call |");
    Console.WriteLine("|---|---:|---:|");
    for (int v = 0; v < perCall.Length; ++v)
        Console.WriteLine($"| {perCall[v].Name} | {Median(perCallTimes[v]) * 1e6:F2} | {perCallTimes[v].Min() * 1e6:F2} |");
    Console.WriteLine();
    contextFree(thumbContext);

    // ---- 3. Two tasks against one -----------------------------------------------------
    using var threadContexts = new ThreadLocal<IntPtr>(() => {
        IntPtr c = contextNew();
        setTarget(c, RuleFit, 400, 400);
        fixed (byte* name = "jpeg\0"u8)
            setFormat(c, name);
        return c;
    }, trackAllValues: true);
    const int Passes = 3; // each measurement fits every photograph this many times
    int jobs = photos.Length * Passes;
    Console.WriteLine($"| binding, {jobs} fits a measurement | 1 task, images/s | 2 tasks, images/s | 2 tasks / 1 task, median of rounds |");
    Console.WriteLine("|---|---:|---:|---:|");
    foreach (var (name, work) in new (string, Action<int>)[] {
                 ("file to file", i => ImageResizer.Fit(photos[i % photos.Length], Path.Combine(outDir, $"par-{i}.jpg"), 400, 400)),
                 ("bytes to JPEG bytes", i => ImageResizer.Fit(photoBytes[i % photos.Length], 400, 400, jpeg)),
                 ("bytes to JPEG bytes, direct C call (a context per thread)", i => {
                     byte* result = null;
                     nuint size = 0;
                     byte[] data = photoBytes[i % photos.Length];
                     fixed (byte* input = data)
                         resizeMemory(threadContexts.Value, input, (nuint)data.Length, &result, &size);
                     free(result);
                 }) }) {
        var one = new List<double>();
        var two = new List<double>();
        for (int round = -1; round < rounds; ++round) {
            double t1 = Time(() => { for (int i = 0; i < jobs; ++i) work(i); });
            double t2 = Time(() => Parallel.For(0, jobs, new ParallelOptions { MaxDegreeOfParallelism = 2 }, work));
            if (round >= 0) {
                one.Add(jobs / t1);
                two.Add(jobs / t2);
            }
        }
        double[] speedUps = two.Zip(one, (b, a) => b / a).ToArray();
        Console.WriteLine($"| {name} | {Median(one):F1} | {Median(two):F1} | {Median(speedUps):F2} |");
    }
    foreach (IntPtr c in threadContexts.Values)
        contextFree(c);
    contextFree(jpegContext);
    contextFree(context);
    Console.WriteLine();
    Console.WriteLine($"Load average at end: {File.ReadAllText("/proc/loadavg").Trim()}");
    return 0;
}

static (double Cpu, double Wall) Measure(Action action)
{
    double cpu = ThreadClock.Seconds();
    long start = Stopwatch.GetTimestamp();
    action();
    return (ThreadClock.Seconds() - cpu, (Stopwatch.GetTimestamp() - start) / (double)Stopwatch.Frequency);
}

static (double Cpu, double Wall) Add((double Cpu, double Wall) sum, (double Cpu, double Wall) time) =>
    (sum.Cpu + time.Cpu, sum.Wall + time.Wall);

static double Time(Action action)
{
    long start = Stopwatch.GetTimestamp();
    action();
    return (Stopwatch.GetTimestamp() - start) / (double)Stopwatch.Frequency;
}

static double Median(IEnumerable<double> values)
{
    double[] sorted = values.OrderBy(v => v).ToArray();
    int middle = sorted.Length / 2;
    return sorted.Length % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/// <summary>The calling thread's CPU time (Linux: CLOCK_THREAD_CPUTIME_ID).</summary>
static class ThreadClock
{
    [StructLayout(LayoutKind.Sequential)]
    private struct Timespec
    {
        public long Seconds;
        public long Nanoseconds;
    }

    [DllImport("libc", EntryPoint = "clock_gettime")]
    private static extern int ClockGettime(int clock, out Timespec time);

    public static double Seconds()
    {
        if (ClockGettime(3, out Timespec time) != 0)
            throw new InvalidOperationException("clock_gettime failed");
        return time.Seconds + time.Nanoseconds * 1e-9;
    }
}
