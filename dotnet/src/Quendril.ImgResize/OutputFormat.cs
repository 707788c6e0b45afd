namespace Quendril.ImgResize;

/// <summary>The format an image is written in.</summary>
public enum OutputFormat
{
    /// <summary>
    /// The library's choice: a file's format follows its extension
    /// (<c>.png</c>, <c>.jpg</c>/<c>.jpeg</c>, <c>.bmp</c>, <c>.tga</c>,
    /// compared without regard to case; PNG for any other), and bytes or a
    /// stream are PNG.
    /// </summary>
    Default = 0,

    /// <summary>PNG, the image's channels kept (grey, grey and alpha, RGB, RGBA).</summary>
    Png,

    /// <summary>JPEG at <see cref="ResizeOptions.Quality"/>; alpha is dropped.</summary>
    Jpeg,

    /// <summary>BMP, RGB or RGBA.</summary>
    Bmp,

    /// <summary>TGA, the image's channels kept.</summary>
    Tga,
}
