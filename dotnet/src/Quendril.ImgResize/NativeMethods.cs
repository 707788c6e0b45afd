// The reentrant family of src/imgresize.h. Every argument is blittable
// (pointers and integers): strings are encoded to NUL-terminated UTF-8 by
// Utf8.cs and returned texts are decoded there, so no marshalling code runs
// and the two declarations below are the same call.
//
// The functions are __stdcall on Windows, which on x64 is the platform's one
// convention, the default of both attributes.
using System;
using System.Runtime.InteropServices;

namespace Quendril.ImgResize;

internal static unsafe partial class NativeMethods
{
    // quendril-imgresize.dll on Windows, libquendril-imgresize.so on Linux:
    // the runtime adds the prefix and suffix.
    internal const string Library = "quendril-imgresize";

    internal const int RuleExact = 0;
    internal const int RuleFit = 1;
    internal const int RulePercent = 2;
    internal const int RuleThumbnail = 3;

    internal const int OptionFilter = 1;
    internal const int OptionQuality = 2;

#if NET7_0_OR_GREATER
    [LibraryImport(Library)]
    internal static partial IntPtr imgresize_context_new();

    [LibraryImport(Library)]
    internal static partial void imgresize_context_free(IntPtr context);

    [LibraryImport(Library)]
    internal static partial int imgresize_context_set_target(IntPtr context, int rule, int a, int b);

    [LibraryImport(Library)]
    internal static partial int imgresize_context_set_option(IntPtr context, int option, int value);

    [LibraryImport(Library)]
    internal static partial int imgresize_context_set_format(IntPtr context, byte* format);

    [LibraryImport(Library)]
    internal static partial byte* imgresize_context_error(IntPtr context);

    [LibraryImport(Library)]
    internal static partial int imgresize_resize_file(IntPtr context, byte* inputPath, byte* outputPath);

    [LibraryImport(Library)]
    internal static partial int imgresize_resize_memory(IntPtr context, byte* input, nuint size,
                                                        byte** output, nuint* outputSize);

    [LibraryImport(Library)]
    internal static partial int imgresize_batch_directory(IntPtr context, byte* inputDir, byte* outputDir);

    [LibraryImport(Library)]
    internal static partial byte* imgresize_info_file(IntPtr context, byte* path);

    [LibraryImport(Library)]
    internal static partial byte* imgresize_info_memory(IntPtr context, byte* input, nuint size);

    [LibraryImport(Library)]
    internal static partial void imgresize_free(void* buffer);
#else
    [DllImport(Library, ExactSpelling = true)]
    internal static extern IntPtr imgresize_context_new();

    [DllImport(Library, ExactSpelling = true)]
    internal static extern void imgresize_context_free(IntPtr context);

    [DllImport(Library, ExactSpelling = true)]
    internal static extern int imgresize_context_set_target(IntPtr context, int rule, int a, int b);

    [DllImport(Library, ExactSpelling = true)]
    internal static extern int imgresize_context_set_option(IntPtr context, int option, int value);

    [DllImport(Library, ExactSpelling = true)]
    internal static extern int imgresize_context_set_format(IntPtr context, byte* format);

    [DllImport(Library, ExactSpelling = true)]
    internal static extern byte* imgresize_context_error(IntPtr context);

    [DllImport(Library, ExactSpelling = true)]
    internal static extern int imgresize_resize_file(IntPtr context, byte* inputPath, byte* outputPath);

    [DllImport(Library, ExactSpelling = true)]
    internal static extern int imgresize_resize_memory(IntPtr context, byte* input, nuint size,
                                                       byte** output, nuint* outputSize);

    [DllImport(Library, ExactSpelling = true)]
    internal static extern int imgresize_batch_directory(IntPtr context, byte* inputDir, byte* outputDir);

    [DllImport(Library, ExactSpelling = true)]
    internal static extern byte* imgresize_info_file(IntPtr context, byte* path);

    [DllImport(Library, ExactSpelling = true)]
    internal static extern byte* imgresize_info_memory(IntPtr context, byte* input, nuint size);

    [DllImport(Library, ExactSpelling = true)]
    internal static extern void imgresize_free(void* buffer);
#endif
}
