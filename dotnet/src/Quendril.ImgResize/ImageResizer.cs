using System;
using System.IO;
using System.Threading;
using System.Threading.Tasks;

namespace Quendril.ImgResize;

/// <summary>
/// Resizes images and reads their size and format, on files, bytes and
/// streams. Input: any format the library decodes (JPEG, PNG, BMP, GIF, PSD,
/// PIC, PNM, HDR, TGA). Output: PNG, JPEG, BMP or TGA.
/// </summary>
/// <remarks>
/// <para>
/// Every member is safe to call from any number of threads at once: each
/// call works on a native context of its own, and nothing is locked or
/// shared. Calls on two cores run side by side.
/// </para>
/// <para>
/// Photographs come out as they are shown: an EXIF orientation is applied
/// (sizes are those of the upright picture) and an ICC colour profile is
/// kept in PNG and JPEG output. A file is written beside its final path and
/// moved into place when complete, so a failed call leaves the old file (or
/// none).
/// </para>
/// <para>
/// Failures of the work raise <see cref="ImgResizeException"/> with the
/// library's message; wrong arguments raise <see cref="ArgumentException"/>
/// (<see cref="ArgumentNullException"/>, <see cref="ArgumentOutOfRangeException"/>)
/// before any work starts.
/// </para>
/// </remarks>
public static class ImageResizer
{
    // ---- Files ---------------------------------------------------------------

    /// <summary>
    /// Resizes the image file at <paramref name="input"/> to exactly
    /// <paramref name="width"/> × <paramref name="height"/> pixels (the aspect
    /// ratio is not kept) and writes it to <paramref name="output"/>, replacing
    /// any file there. The output format follows the output's extension unless
    /// <paramref name="options"/> names one.
    /// </summary>
    /// <param name="input">Path of the image to read.</param>
    /// <param name="output">Path to write; may be the input's.</param>
    /// <param name="width">Width of the result in pixels, at least 1.</param>
    /// <param name="height">Height of the result in pixels, at least 1.</param>
    /// <param name="options">Filter, JPEG quality and format; null for the defaults.</param>
    /// <exception cref="ArgumentNullException">A path is null.</exception>
    /// <exception cref="ArgumentException">A path is empty, holds a NUL or is not valid Unicode.</exception>
    /// <exception cref="ArgumentOutOfRangeException">A size is 0 or negative.</exception>
    /// <exception cref="ImgResizeException">The input cannot be read or decoded, the target is too large, or the output cannot be written.</exception>
    public static void Exact(string input, string output, int width, int height, ResizeOptions? options = null)
    {
        Positive(width, nameof(width));
        Positive(height, nameof(height));
        ResizeFile(input, output, NativeMethods.RuleExact, width, height, options);
    }

    /// <summary>
    /// Resizes the image file at <paramref name="input"/> to fit within
    /// <paramref name="maxWidth"/> × <paramref name="maxHeight"/>, its aspect
    /// ratio kept, enlarging as well as shrinking (the result touches the box
    /// on at least one side), and writes it to <paramref name="output"/>.
    /// </summary>
    /// <param name="input">Path of the image to read.</param>
    /// <param name="output">Path to write; may be the input's.</param>
    /// <param name="maxWidth">Width of the box in pixels, at least 1.</param>
    /// <param name="maxHeight">Height of the box in pixels, at least 1.</param>
    /// <param name="options">Filter, JPEG quality and format; null for the defaults.</param>
    /// <exception cref="ArgumentNullException">A path is null.</exception>
    /// <exception cref="ArgumentException">A path is empty, holds a NUL or is not valid Unicode.</exception>
    /// <exception cref="ArgumentOutOfRangeException">A bound is 0 or negative.</exception>
    /// <exception cref="ImgResizeException">The input cannot be read or decoded, or the output cannot be written.</exception>
    public static void Fit(string input, string output, int maxWidth, int maxHeight, ResizeOptions? options = null)
    {
        Positive(maxWidth, nameof(maxWidth));
        Positive(maxHeight, nameof(maxHeight));
        ResizeFile(input, output, NativeMethods.RuleFit, maxWidth, maxHeight, options);
    }

    /// <summary>
    /// Scales the image file at <paramref name="input"/> by
    /// <paramref name="percent"/> (100 keeps its size, 50 halves it, 200
    /// doubles it) and writes it to <paramref name="output"/>.
    /// </summary>
    /// <param name="input">Path of the image to read.</param>
    /// <param name="output">Path to write; may be the input's.</param>
    /// <param name="percent">The scale in percent, at least 1.</param>
    /// <param name="options">Filter, JPEG quality and format; null for the defaults.</param>
    /// <exception cref="ArgumentNullException">A path is null.</exception>
    /// <exception cref="ArgumentException">A path is empty, holds a NUL or is not valid Unicode.</exception>
    /// <exception cref="ArgumentOutOfRangeException"><paramref name="percent"/> is 0 or negative.</exception>
    /// <exception cref="ImgResizeException">The input cannot be read or decoded, the result would be too large, or the output cannot be written.</exception>
    public static void Percent(string input, string output, int percent, ResizeOptions? options = null)
    {
        Positive(percent, nameof(percent));
        ResizeFile(input, output, NativeMethods.RulePercent, percent, 0, options);
    }

    /// <summary>
    /// Fits the image file at <paramref name="input"/> within a
    /// <paramref name="size"/> × <paramref name="size"/> square, its aspect
    /// ratio kept, and writes it to <paramref name="output"/>.
    /// </summary>
    /// <param name="input">Path of the image to read.</param>
    /// <param name="output">Path to write; may be the input's.</param>
    /// <param name="size">Side of the square in pixels, at least 1.</param>
    /// <param name="options">Filter, JPEG quality and format; null for the defaults.</param>
    /// <exception cref="ArgumentNullException">A path is null.</exception>
    /// <exception cref="ArgumentException">A path is empty, holds a NUL or is not valid Unicode.</exception>
    /// <exception cref="ArgumentOutOfRangeException"><paramref name="size"/> is 0 or negative.</exception>
    /// <exception cref="ImgResizeException">The input cannot be read or decoded, or the output cannot be written.</exception>
    public static void Thumbnail(string input, string output, int size, ResizeOptions? options = null)
    {
        Positive(size, nameof(size));
        ResizeFile(input, output, NativeMethods.RuleThumbnail, size, 0, options);
    }

    /// <summary>
    /// Fits every image directly inside <paramref name="inputDirectory"/>
    /// (files ending in .png, .jpg, .jpeg, .bmp or .tga, any case) within
    /// <paramref name="maxWidth"/> × <paramref name="maxHeight"/> and writes
    /// each under the same name into <paramref name="outputDirectory"/>, which
    /// is created when missing (one level). Subdirectories are not entered; a
    /// file that fails does not stop the others.
    /// </summary>
    /// <param name="inputDirectory">The directory to read.</param>
    /// <param name="outputDirectory">The directory to write; may be the input directory, whose images are then replaced.</param>
    /// <param name="maxWidth">Width of the box in pixels, at least 1.</param>
    /// <param name="maxHeight">Height of the box in pixels, at least 1.</param>
    /// <param name="options">Filter, JPEG quality and format; null for the defaults.</param>
    /// <returns>
    /// The number of files written. Files that failed are not counted:
    /// compare it with the number of images you expect.
    /// </returns>
    /// <exception cref="ArgumentNullException">A path is null.</exception>
    /// <exception cref="ArgumentException">A path is empty, holds a NUL or is not valid Unicode.</exception>
    /// <exception cref="ArgumentOutOfRangeException">A bound is 0 or negative.</exception>
    /// <exception cref="ImgResizeException">The batch cannot start: the input directory cannot be listed.</exception>
    public static int Batch(string inputDirectory, string outputDirectory, int maxWidth, int maxHeight,
                            ResizeOptions? options = null)
    {
        byte[] input = Utf8.Path(inputDirectory, nameof(inputDirectory));
        byte[] output = Utf8.Path(outputDirectory, nameof(outputDirectory));
        Positive(maxWidth, nameof(maxWidth));
        Positive(maxHeight, nameof(maxHeight));
        using NativeContext context = NativeContext.Create(NativeMethods.RuleFit, maxWidth, maxHeight, options);
        return context.Batch(input, output);
    }

    /// <summary>
    /// Reads the size and format of the image file at <paramref name="path"/>
    /// without decoding its pixels (except a top-down BMP, whose header gives
    /// no usable height).
    /// </summary>
    /// <param name="path">Path of the image.</param>
    /// <returns>Its width and height as displayed, format, file size and channel count.</returns>
    /// <exception cref="ArgumentNullException"><paramref name="path"/> is null.</exception>
    /// <exception cref="ArgumentException"><paramref name="path"/> is empty, holds a NUL or is not valid Unicode.</exception>
    /// <exception cref="ImgResizeException">The file cannot be opened or is not an image the library reads.</exception>
    public static ImageInfo Info(string path)
    {
        byte[] file = Utf8.Path(path, nameof(path));
        using NativeContext context = NativeContext.Create();
        return context.InfoFile(file);
    }

    // ---- Bytes ---------------------------------------------------------------

    /// <summary>
    /// Resizes the image file held in <paramref name="data"/> to exactly
    /// <paramref name="width"/> × <paramref name="height"/> pixels.
    /// </summary>
    /// <param name="data">A whole image file (any format the library reads).</param>
    /// <param name="width">Width of the result in pixels, at least 1.</param>
    /// <param name="height">Height of the result in pixels, at least 1.</param>
    /// <param name="options">Filter, JPEG quality and format; null for the defaults.</param>
    /// <returns>The encoded result: PNG unless <paramref name="options"/> names another format. The same bytes a file would hold.</returns>
    /// <exception cref="ArgumentException"><paramref name="data"/> is empty.</exception>
    /// <exception cref="ArgumentOutOfRangeException">A size is 0 or negative.</exception>
    /// <exception cref="ImgResizeException">The data cannot be decoded or the target is too large.</exception>
    public static byte[] Exact(ReadOnlySpan<byte> data, int width, int height, ResizeOptions? options = null)
    {
        Positive(width, nameof(width));
        Positive(height, nameof(height));
        return ResizeMemory(data, nameof(data), NativeMethods.RuleExact, width, height, options);
    }

    /// <summary>
    /// Resizes the image file held in <paramref name="data"/> to fit within
    /// <paramref name="maxWidth"/> × <paramref name="maxHeight"/>, its aspect
    /// ratio kept.
    /// </summary>
    /// <param name="data">A whole image file (any format the library reads).</param>
    /// <param name="maxWidth">Width of the box in pixels, at least 1.</param>
    /// <param name="maxHeight">Height of the box in pixels, at least 1.</param>
    /// <param name="options">Filter, JPEG quality and format; null for the defaults.</param>
    /// <returns>The encoded result: PNG unless <paramref name="options"/> names another format. The same bytes a file would hold.</returns>
    /// <exception cref="ArgumentException"><paramref name="data"/> is empty.</exception>
    /// <exception cref="ArgumentOutOfRangeException">A bound is 0 or negative.</exception>
    /// <exception cref="ImgResizeException">The data cannot be decoded.</exception>
    public static byte[] Fit(ReadOnlySpan<byte> data, int maxWidth, int maxHeight, ResizeOptions? options = null)
    {
        Positive(maxWidth, nameof(maxWidth));
        Positive(maxHeight, nameof(maxHeight));
        return ResizeMemory(data, nameof(data), NativeMethods.RuleFit, maxWidth, maxHeight, options);
    }

    /// <summary>Scales the image file held in <paramref name="data"/> by <paramref name="percent"/>.</summary>
    /// <param name="data">A whole image file (any format the library reads).</param>
    /// <param name="percent">The scale in percent, at least 1.</param>
    /// <param name="options">Filter, JPEG quality and format; null for the defaults.</param>
    /// <returns>The encoded result: PNG unless <paramref name="options"/> names another format. The same bytes a file would hold.</returns>
    /// <exception cref="ArgumentException"><paramref name="data"/> is empty.</exception>
    /// <exception cref="ArgumentOutOfRangeException"><paramref name="percent"/> is 0 or negative.</exception>
    /// <exception cref="ImgResizeException">The data cannot be decoded or the result would be too large.</exception>
    public static byte[] Percent(ReadOnlySpan<byte> data, int percent, ResizeOptions? options = null)
    {
        Positive(percent, nameof(percent));
        return ResizeMemory(data, nameof(data), NativeMethods.RulePercent, percent, 0, options);
    }

    /// <summary>
    /// Fits the image file held in <paramref name="data"/> within a
    /// <paramref name="size"/> × <paramref name="size"/> square.
    /// </summary>
    /// <param name="data">A whole image file (any format the library reads).</param>
    /// <param name="size">Side of the square in pixels, at least 1.</param>
    /// <param name="options">Filter, JPEG quality and format; null for the defaults.</param>
    /// <returns>The encoded result: PNG unless <paramref name="options"/> names another format. The same bytes a file would hold.</returns>
    /// <exception cref="ArgumentException"><paramref name="data"/> is empty.</exception>
    /// <exception cref="ArgumentOutOfRangeException"><paramref name="size"/> is 0 or negative.</exception>
    /// <exception cref="ImgResizeException">The data cannot be decoded.</exception>
    public static byte[] Thumbnail(ReadOnlySpan<byte> data, int size, ResizeOptions? options = null)
    {
        Positive(size, nameof(size));
        return ResizeMemory(data, nameof(data), NativeMethods.RuleThumbnail, size, 0, options);
    }

    /// <summary>Reads the size and format of the image file held in <paramref name="data"/>.</summary>
    /// <param name="data">A whole image file, or at least its beginning up to the end of its header.</param>
    /// <returns>
    /// Its width and height as displayed, format (a format without a
    /// signature, such as TGA, named by the decoder that reads it),
    /// <c>FileSize</c> = the length of <paramref name="data"/>, channel count.
    /// </returns>
    /// <exception cref="ArgumentException"><paramref name="data"/> is empty.</exception>
    /// <exception cref="ImgResizeException">The data is not an image the library reads.</exception>
    public static ImageInfo Info(ReadOnlySpan<byte> data)
    {
        NotEmpty(data, nameof(data));
        using NativeContext context = NativeContext.Create();
        return context.InfoMemory(data);
    }

    // ---- Streams -------------------------------------------------------------

    /// <summary>
    /// Reads an image file from <paramref name="input"/> (from its position to
    /// its end), resizes it to exactly <paramref name="width"/> ×
    /// <paramref name="height"/> and writes the result to
    /// <paramref name="output"/> at its position. Neither stream is closed.
    /// </summary>
    /// <param name="input">A readable stream holding a whole image file.</param>
    /// <param name="output">A writable stream for the result (PNG unless <paramref name="options"/> names another format).</param>
    /// <param name="width">Width of the result in pixels, at least 1.</param>
    /// <param name="height">Height of the result in pixels, at least 1.</param>
    /// <param name="options">Filter, JPEG quality and format; null for the defaults.</param>
    /// <exception cref="ArgumentNullException">A stream is null.</exception>
    /// <exception cref="ArgumentException"><paramref name="input"/> cannot be read or holds no data, or <paramref name="output"/> cannot be written.</exception>
    /// <exception cref="ArgumentOutOfRangeException">A size is 0 or negative.</exception>
    /// <exception cref="ImgResizeException">The data cannot be decoded or the target is too large.</exception>
    public static void Exact(Stream input, Stream output, int width, int height, ResizeOptions? options = null)
    {
        CheckStreams(input, output);
        Positive(width, nameof(width));
        Positive(height, nameof(height));
        ResizeStream(input, output, NativeMethods.RuleExact, width, height, options);
    }

    /// <summary>
    /// Reads an image file from <paramref name="input"/>, fits it within
    /// <paramref name="maxWidth"/> × <paramref name="maxHeight"/> and writes
    /// the result to <paramref name="output"/>. Neither stream is closed.
    /// </summary>
    /// <param name="input">A readable stream holding a whole image file.</param>
    /// <param name="output">A writable stream for the result (PNG unless <paramref name="options"/> names another format).</param>
    /// <param name="maxWidth">Width of the box in pixels, at least 1.</param>
    /// <param name="maxHeight">Height of the box in pixels, at least 1.</param>
    /// <param name="options">Filter, JPEG quality and format; null for the defaults.</param>
    /// <exception cref="ArgumentNullException">A stream is null.</exception>
    /// <exception cref="ArgumentException"><paramref name="input"/> cannot be read or holds no data, or <paramref name="output"/> cannot be written.</exception>
    /// <exception cref="ArgumentOutOfRangeException">A bound is 0 or negative.</exception>
    /// <exception cref="ImgResizeException">The data cannot be decoded.</exception>
    public static void Fit(Stream input, Stream output, int maxWidth, int maxHeight, ResizeOptions? options = null)
    {
        CheckStreams(input, output);
        Positive(maxWidth, nameof(maxWidth));
        Positive(maxHeight, nameof(maxHeight));
        ResizeStream(input, output, NativeMethods.RuleFit, maxWidth, maxHeight, options);
    }

    /// <summary>
    /// Reads an image file from <paramref name="input"/>, scales it by
    /// <paramref name="percent"/> and writes the result to
    /// <paramref name="output"/>. Neither stream is closed.
    /// </summary>
    /// <param name="input">A readable stream holding a whole image file.</param>
    /// <param name="output">A writable stream for the result (PNG unless <paramref name="options"/> names another format).</param>
    /// <param name="percent">The scale in percent, at least 1.</param>
    /// <param name="options">Filter, JPEG quality and format; null for the defaults.</param>
    /// <exception cref="ArgumentNullException">A stream is null.</exception>
    /// <exception cref="ArgumentException"><paramref name="input"/> cannot be read or holds no data, or <paramref name="output"/> cannot be written.</exception>
    /// <exception cref="ArgumentOutOfRangeException"><paramref name="percent"/> is 0 or negative.</exception>
    /// <exception cref="ImgResizeException">The data cannot be decoded or the result would be too large.</exception>
    public static void Percent(Stream input, Stream output, int percent, ResizeOptions? options = null)
    {
        CheckStreams(input, output);
        Positive(percent, nameof(percent));
        ResizeStream(input, output, NativeMethods.RulePercent, percent, 0, options);
    }

    /// <summary>
    /// Reads an image file from <paramref name="input"/>, fits it within a
    /// <paramref name="size"/> × <paramref name="size"/> square and writes
    /// the result to <paramref name="output"/>. Neither stream is closed.
    /// </summary>
    /// <param name="input">A readable stream holding a whole image file.</param>
    /// <param name="output">A writable stream for the result (PNG unless <paramref name="options"/> names another format).</param>
    /// <param name="size">Side of the square in pixels, at least 1.</param>
    /// <param name="options">Filter, JPEG quality and format; null for the defaults.</param>
    /// <exception cref="ArgumentNullException">A stream is null.</exception>
    /// <exception cref="ArgumentException"><paramref name="input"/> cannot be read or holds no data, or <paramref name="output"/> cannot be written.</exception>
    /// <exception cref="ArgumentOutOfRangeException"><paramref name="size"/> is 0 or negative.</exception>
    /// <exception cref="ImgResizeException">The data cannot be decoded.</exception>
    public static void Thumbnail(Stream input, Stream output, int size, ResizeOptions? options = null)
    {
        CheckStreams(input, output);
        Positive(size, nameof(size));
        ResizeStream(input, output, NativeMethods.RuleThumbnail, size, 0, options);
    }

    // ---- Streams, asynchronous ------------------------------------------------
    // The reading and the writing are asynchronous; the resize itself runs on
    // the calling thread between them (wrap the call in Task.Run to keep it
    // off a UI thread).

    /// <summary>
    /// <see cref="Exact(Stream, Stream, int, int, ResizeOptions?)"/> with the
    /// streams read and written asynchronously.
    /// </summary>
    /// <param name="input">A readable stream holding a whole image file.</param>
    /// <param name="output">A writable stream for the result (PNG unless <paramref name="options"/> names another format).</param>
    /// <param name="width">Width of the result in pixels, at least 1.</param>
    /// <param name="height">Height of the result in pixels, at least 1.</param>
    /// <param name="options">Filter, JPEG quality and format; null for the defaults.</param>
    /// <param name="cancellationToken">Cancels the reading or the writing.</param>
    /// <returns>A task that completes when the result has been written.</returns>
    /// <exception cref="ArgumentNullException">A stream is null.</exception>
    /// <exception cref="ArgumentException"><paramref name="input"/> cannot be read, or <paramref name="output"/> cannot be written.</exception>
    /// <exception cref="ArgumentOutOfRangeException">A size is 0 or negative.</exception>
    public static Task ExactAsync(Stream input, Stream output, int width, int height, ResizeOptions? options = null,
                                  CancellationToken cancellationToken = default)
    {
        CheckStreams(input, output);
        Positive(width, nameof(width));
        Positive(height, nameof(height));
        return ResizeStreamAsync(input, output, NativeMethods.RuleExact, width, height, options, cancellationToken);
    }

    /// <summary>
    /// <see cref="Fit(Stream, Stream, int, int, ResizeOptions?)"/> with the
    /// streams read and written asynchronously.
    /// </summary>
    /// <param name="input">A readable stream holding a whole image file.</param>
    /// <param name="output">A writable stream for the result (PNG unless <paramref name="options"/> names another format).</param>
    /// <param name="maxWidth">Width of the box in pixels, at least 1.</param>
    /// <param name="maxHeight">Height of the box in pixels, at least 1.</param>
    /// <param name="options">Filter, JPEG quality and format; null for the defaults.</param>
    /// <param name="cancellationToken">Cancels the reading or the writing.</param>
    /// <returns>A task that completes when the result has been written.</returns>
    /// <exception cref="ArgumentNullException">A stream is null.</exception>
    /// <exception cref="ArgumentException"><paramref name="input"/> cannot be read, or <paramref name="output"/> cannot be written.</exception>
    /// <exception cref="ArgumentOutOfRangeException">A bound is 0 or negative.</exception>
    public static Task FitAsync(Stream input, Stream output, int maxWidth, int maxHeight, ResizeOptions? options = null,
                                CancellationToken cancellationToken = default)
    {
        CheckStreams(input, output);
        Positive(maxWidth, nameof(maxWidth));
        Positive(maxHeight, nameof(maxHeight));
        return ResizeStreamAsync(input, output, NativeMethods.RuleFit, maxWidth, maxHeight, options, cancellationToken);
    }

    /// <summary>
    /// <see cref="Percent(Stream, Stream, int, ResizeOptions?)"/> with the
    /// streams read and written asynchronously.
    /// </summary>
    /// <param name="input">A readable stream holding a whole image file.</param>
    /// <param name="output">A writable stream for the result (PNG unless <paramref name="options"/> names another format).</param>
    /// <param name="percent">The scale in percent, at least 1.</param>
    /// <param name="options">Filter, JPEG quality and format; null for the defaults.</param>
    /// <param name="cancellationToken">Cancels the reading or the writing.</param>
    /// <returns>A task that completes when the result has been written.</returns>
    /// <exception cref="ArgumentNullException">A stream is null.</exception>
    /// <exception cref="ArgumentException"><paramref name="input"/> cannot be read, or <paramref name="output"/> cannot be written.</exception>
    /// <exception cref="ArgumentOutOfRangeException"><paramref name="percent"/> is 0 or negative.</exception>
    public static Task PercentAsync(Stream input, Stream output, int percent, ResizeOptions? options = null,
                                    CancellationToken cancellationToken = default)
    {
        CheckStreams(input, output);
        Positive(percent, nameof(percent));
        return ResizeStreamAsync(input, output, NativeMethods.RulePercent, percent, 0, options, cancellationToken);
    }

    /// <summary>
    /// <see cref="Thumbnail(Stream, Stream, int, ResizeOptions?)"/> with the
    /// streams read and written asynchronously.
    /// </summary>
    /// <param name="input">A readable stream holding a whole image file.</param>
    /// <param name="output">A writable stream for the result (PNG unless <paramref name="options"/> names another format).</param>
    /// <param name="size">Side of the square in pixels, at least 1.</param>
    /// <param name="options">Filter, JPEG quality and format; null for the defaults.</param>
    /// <param name="cancellationToken">Cancels the reading or the writing.</param>
    /// <returns>A task that completes when the result has been written.</returns>
    /// <exception cref="ArgumentNullException">A stream is null.</exception>
    /// <exception cref="ArgumentException"><paramref name="input"/> cannot be read, or <paramref name="output"/> cannot be written.</exception>
    /// <exception cref="ArgumentOutOfRangeException"><paramref name="size"/> is 0 or negative.</exception>
    public static Task ThumbnailAsync(Stream input, Stream output, int size, ResizeOptions? options = null,
                                      CancellationToken cancellationToken = default)
    {
        CheckStreams(input, output);
        Positive(size, nameof(size));
        return ResizeStreamAsync(input, output, NativeMethods.RuleThumbnail, size, 0, options, cancellationToken);
    }

    // ---- The work --------------------------------------------------------------

    private static void ResizeFile(string input, string output, int rule, int a, int b, ResizeOptions? options)
    {
        byte[] inputPath = Utf8.Path(input, nameof(input));
        byte[] outputPath = Utf8.Path(output, nameof(output));
        using NativeContext context = NativeContext.Create(rule, a, b, options);
        context.ResizeFile(inputPath, outputPath);
    }

    private static byte[] ResizeMemory(ReadOnlySpan<byte> data, string parameterName, int rule, int a, int b,
                                       ResizeOptions? options)
    {
        NotEmpty(data, parameterName);
        using NativeContext context = NativeContext.Create(rule, a, b, options);
        return context.ResizeMemory(data);
    }

    private static void ResizeStream(Stream input, Stream output, int rule, int a, int b, ResizeOptions? options)
    {
        ArraySegment<byte> data = StreamData.ReadToEnd(input);
        byte[] result = ResizeMemory(data.AsSpan(), nameof(input), rule, a, b, options);
        output.Write(result, 0, result.Length);
    }

    private static async Task ResizeStreamAsync(Stream input, Stream output, int rule, int a, int b,
                                                ResizeOptions? options, CancellationToken cancellationToken)
    {
        ArraySegment<byte> data = await StreamData.ReadToEndAsync(input, cancellationToken).ConfigureAwait(false);
        byte[] result = ResizeMemory(data.AsSpan(), nameof(input), rule, a, b, options);
        await output.WriteAsync(result, 0, result.Length, cancellationToken).ConfigureAwait(false);
    }

    // ---- Arguments ---------------------------------------------------------------

    private static void Positive(int value, string parameterName)
    {
        if (value <= 0)
            throw new ArgumentOutOfRangeException(parameterName, value, "Must be at least 1.");
    }

    private static void NotEmpty(ReadOnlySpan<byte> data, string parameterName)
    {
        if (data.IsEmpty)
            throw new ArgumentException("The image data is empty.", parameterName);
    }

    private static void CheckStreams(Stream input, Stream output)
    {
        if (input is null)
            throw new ArgumentNullException(nameof(input));
        if (output is null)
            throw new ArgumentNullException(nameof(output));
        if (!input.CanRead)
            throw new ArgumentException("The stream cannot be read.", nameof(input));
        if (!output.CanWrite)
            throw new ArgumentException("The stream cannot be written.", nameof(output));
    }
}
