using System;

namespace Quendril.ImgResize;

/// <summary>
/// An operation of the library failed: the input could not be read or
/// decoded, the output could not be written, or the target is too large.
/// <see cref="Exception.Message"/> is the library's own message, which names
/// the offending path or value (an image in memory is named
/// <c>'&lt;memory&gt;'</c>).
/// </summary>
/// <remarks>
/// Errors in the arguments themselves (a null or empty path, a size of zero,
/// empty image data) are raised as <see cref="ArgumentException"/> before the
/// library is called.
/// </remarks>
public class ImgResizeException : Exception
{
    /// <summary>Creates an exception with a generic message.</summary>
    public ImgResizeException()
        : base("The image operation failed.")
    {
    }

    /// <summary>Creates an exception with the given message.</summary>
    /// <param name="message">What failed.</param>
    public ImgResizeException(string message)
        : base(message)
    {
    }

    /// <summary>Creates an exception with the given message and cause.</summary>
    /// <param name="message">What failed.</param>
    /// <param name="innerException">The exception that caused this one.</param>
    public ImgResizeException(string message, Exception? innerException)
        : base(message, innerException)
    {
    }
}
