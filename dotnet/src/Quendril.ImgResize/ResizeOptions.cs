using System;

namespace Quendril.ImgResize;

/// <summary>
/// How an image is resampled and written. Immutable: one instance can be
/// shared by any number of threads. A new instance holds the library's
/// defaults (bicubic, JPEG quality 85, format by extension, PNG in memory).
/// </summary>
/// <example>
/// <code>
/// var options = new ResizeOptions { Filter = ResizeFilter.Lanczos3, Format = OutputFormat.Jpeg, Quality = 90 };
/// byte[] jpeg = ImageResizer.Fit(upload, 800, 800, options);
/// </code>
/// </example>
public sealed record ResizeOptions
{
    /// <summary>The library's defaults.</summary>
    public static ResizeOptions Default { get; } = new();

    private readonly ResizeFilter filter = ResizeFilter.Bicubic;
    private readonly int quality = DefaultQuality;
    private readonly OutputFormat format = OutputFormat.Default;

    /// <summary>The JPEG quality of the defaults.</summary>
    public const int DefaultQuality = 85;

    /// <summary>The resampling filter; <see cref="ResizeFilter.Bicubic"/> by default.</summary>
    /// <exception cref="ArgumentOutOfRangeException">Not a member of <see cref="ResizeFilter"/>.</exception>
    public ResizeFilter Filter
    {
        get => filter;
        init {
            if (value < ResizeFilter.Point || value > ResizeFilter.Lanczos3)
                throw new ArgumentOutOfRangeException(nameof(Filter), value, "Not a ResizeFilter.");
            filter = value;
        }
    }

    /// <summary>JPEG quality, 1 (smallest) to 100 (best); 85 by default. Other formats ignore it.</summary>
    /// <exception cref="ArgumentOutOfRangeException">Outside 1 to 100.</exception>
    public int Quality
    {
        get => quality;
        init {
            if (value < 1 || value > 100)
                throw new ArgumentOutOfRangeException(nameof(Quality), value, "JPEG quality must be 1 to 100.");
            quality = value;
        }
    }

    /// <summary>
    /// The output format; <see cref="OutputFormat.Default"/> lets a file's
    /// extension choose and makes bytes and streams PNG. A named format
    /// applies to files too, whatever their extension.
    /// </summary>
    /// <exception cref="ArgumentOutOfRangeException">Not a member of <see cref="OutputFormat"/>.</exception>
    public OutputFormat Format
    {
        get => format;
        init {
            if (value < OutputFormat.Default || value > OutputFormat.Tga)
                throw new ArgumentOutOfRangeException(nameof(Format), value, "Not an OutputFormat.");
            format = value;
        }
    }
}
