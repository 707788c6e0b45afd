using System;

namespace Quendril.ImgResize;

/// <summary>
/// One native context for one call: created, set up, used once and freed.
/// Nothing is shared between calls, so calls from any number of threads run
/// at once without a lock. A context costs one small allocation in the
/// library (bench/RESULTS.md measures it against a reused one).
/// </summary>
internal readonly unsafe struct NativeContext : IDisposable
{
    private readonly IntPtr handle;

    private NativeContext(IntPtr handle) => this.handle = handle;

    /// <summary>A context with the library's defaults and no target (enough for info).</summary>
    internal static NativeContext Create()
    {
        IntPtr handle = NativeMethods.imgresize_context_new();
        if (handle == IntPtr.Zero)
            throw new OutOfMemoryException("quendril-imgresize could not allocate a context.");
        return new NativeContext(handle);
    }

    /// <summary>A context with a target rule, its sizes and the options.</summary>
    internal static NativeContext Create(int rule, int a, int b, ResizeOptions? options)
    {
        NativeContext context = Create();
        try {
            context.Check(NativeMethods.imgresize_context_set_target(context.handle, rule, a, b));
            if (options is not null && options != ResizeOptions.Default)
                context.Apply(options);
        } catch {
            context.Dispose();
            throw;
        }
        return context;
    }

    private void Apply(ResizeOptions options)
    {
        Check(NativeMethods.imgresize_context_set_option(handle, NativeMethods.OptionFilter, (int)options.Filter));
        Check(NativeMethods.imgresize_context_set_option(handle, NativeMethods.OptionQuality, options.Quality));
        ReadOnlySpan<byte> name = options.Format switch {
            OutputFormat.Png => "png\0"u8,
            OutputFormat.Jpeg => "jpeg\0"u8,
            OutputFormat.Bmp => "bmp\0"u8,
            OutputFormat.Tga => "tga\0"u8,
            _ => default,
        };
        if (name.IsEmpty)
            return;
        fixed (byte* format = name)
            Check(NativeMethods.imgresize_context_set_format(handle, format));
    }

    internal void ResizeFile(byte[] inputPath, byte[] outputPath)
    {
        fixed (byte* input = inputPath)
        fixed (byte* output = outputPath)
            Check(NativeMethods.imgresize_resize_file(handle, input, output));
    }

    internal byte[] ResizeMemory(ReadOnlySpan<byte> data)
    {
        byte* output = null;
        nuint outputSize = 0;
        fixed (byte* input = data)
            Check(NativeMethods.imgresize_resize_memory(handle, input, (nuint)data.Length,
                                                        &output, &outputSize));
        try {
            if (outputSize > (nuint)MaxArrayLength)
                throw new ImgResizeException($"The resized image of {outputSize} bytes does not fit a .NET array.");
            return new ReadOnlySpan<byte>(output, (int)outputSize).ToArray();
        } finally {
            NativeMethods.imgresize_free(output);
        }
    }

    internal int Batch(byte[] inputDir, byte[] outputDir)
    {
        fixed (byte* input = inputDir)
        fixed (byte* output = outputDir) {
            int written = NativeMethods.imgresize_batch_directory(handle, input, output);
            if (written < 0)
                throw Failure();
            return written;
        }
    }

    internal ImageInfo InfoFile(byte[] path)
    {
        fixed (byte* p = path)
            return Record(NativeMethods.imgresize_info_file(handle, p));
    }

    internal ImageInfo InfoMemory(ReadOnlySpan<byte> data)
    {
        fixed (byte* input = data)
            return Record(NativeMethods.imgresize_info_memory(handle, input, (nuint)data.Length));
    }

    public void Dispose() => NativeMethods.imgresize_context_free(handle);

    // Array.MaxLength of .NET 6+, the largest byte[] any runtime allows.
    private const int MaxArrayLength = 0x7FFFFFC7;

    private ImageInfo Record(byte* record)
    {
        if (record == null || record[0] == 0)
            throw Failure();
        return InfoRecord.Parse(Utf8.Read(record));
    }

    private void Check(int result)
    {
        if (result == 0)
            throw Failure();
    }

    private ImgResizeException Failure()
    {
        string message = Utf8.Read(NativeMethods.imgresize_context_error(handle));
        return new ImgResizeException(message.Length > 0 ? message : "quendril-imgresize failed without a message.");
    }
}
