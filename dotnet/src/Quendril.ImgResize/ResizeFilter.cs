namespace Quendril.ImgResize;

/// <summary>The resampling filter (docs/filters.md shows them side by side).</summary>
public enum ResizeFilter
{
    /// <summary>Point sampling; a box average when shrinking.</summary>
    Point = 0,

    /// <summary>Triangle filter.</summary>
    Bilinear = 1,

    /// <summary>Catmull-Rom cubic, the library's default.</summary>
    Bicubic = 2,

    /// <summary>Lanczos-3: the sharpest, the slowest.</summary>
    Lanczos3 = 3,
}
