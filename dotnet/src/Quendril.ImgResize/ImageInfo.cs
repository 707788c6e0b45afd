namespace Quendril.ImgResize;

/// <summary>
/// What <see cref="ImageResizer.Info(string)"/> tells of an image: its size as
/// displayed, its format, its size in bytes and its channel count.
/// </summary>
/// <param name="Width">
/// Width in pixels of the picture as displayed: a photograph whose EXIF
/// orientation turns it (5 to 8) reports its stored height here.
/// </param>
/// <param name="Height">Height in pixels of the picture as displayed.</param>
/// <param name="Format">
/// The format's name: <c>"png"</c>, <c>"jpeg"</c>, <c>"bmp"</c>,
/// <c>"gif"</c>, <c>"webp"</c>, <c>"tga"</c> or another lower-case name the
/// library gives, <c>"unknown"</c> when neither the content nor the file name
/// tells.
/// </param>
/// <param name="FileSize">Size of the file, or of the data in memory, in bytes.</param>
/// <param name="Channels">
/// Channels the decoder gives: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA.
/// </param>
public sealed record ImageInfo(int Width, int Height, string Format, long FileSize, int Channels);
