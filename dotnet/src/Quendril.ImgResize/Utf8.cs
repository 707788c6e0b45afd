using System;
using System.Text;

namespace Quendril.ImgResize;

/// <summary>Texts to and from the library: NUL-terminated UTF-8.</summary>
internal static unsafe class Utf8
{
    // Throws on a lone surrogate instead of silently naming another file.
    private static readonly UTF8Encoding Strict = new(encoderShouldEmitUTF8Identifier: false,
                                                      throwOnInvalidBytes: true);

    /// <summary>
    /// A path argument as NUL-terminated UTF-8. Null, empty, an embedded NUL
    /// or text that is not valid Unicode is the caller's error.
    /// </summary>
    internal static byte[] Path(string? path, string parameterName)
    {
        if (path is null)
            throw new ArgumentNullException(parameterName);
        if (path.Length == 0)
            throw new ArgumentException("The path is empty.", parameterName);
        if (path.IndexOf('\0') >= 0)
            throw new ArgumentException("The path contains a NUL character.", parameterName);
        byte[] bytes;
        try {
            bytes = new byte[Strict.GetByteCount(path) + 1];
        } catch (EncoderFallbackException error) {
            throw new ArgumentException("The path is not valid Unicode (a lone surrogate).",
                                        parameterName, error);
        }
        Strict.GetBytes(path, 0, path.Length, bytes, 0);
        return bytes;
    }

    /// <summary>A library-owned NUL-terminated UTF-8 text, copied.</summary>
    internal static string Read(byte* text)
    {
        if (text == null)
            return string.Empty;
        int length = 0;
        while (text[length] != 0)
            ++length;
        return Encoding.UTF8.GetString(text, length);
    }
}
