using System;
using System.IO;
using System.Threading;
using System.Threading.Tasks;

namespace Quendril.ImgResize;

/// <summary>
/// A stream's remaining bytes in one array, as the library reads an image
/// from memory. A MemoryStream whose buffer is visible is used in place.
/// </summary>
internal static class StreamData
{
    internal static ArraySegment<byte> ReadToEnd(Stream input)
    {
        if (TryBuffer(input, out ArraySegment<byte> buffer))
            return buffer;
        using var copy = new MemoryStream(InitialCapacity(input));
        input.CopyTo(copy);
        return Written(copy);
    }

    internal static async Task<ArraySegment<byte>> ReadToEndAsync(Stream input, CancellationToken cancellationToken)
    {
        if (TryBuffer(input, out ArraySegment<byte> buffer))
            return buffer;
        using var copy = new MemoryStream(InitialCapacity(input));
        await input.CopyToAsync(copy, 81920, cancellationToken).ConfigureAwait(false);
        return Written(copy);
    }

    private static bool TryBuffer(Stream input, out ArraySegment<byte> buffer)
    {
        if (input is MemoryStream memory && memory.TryGetBuffer(out ArraySegment<byte> whole)) {
            long start = Math.Min(memory.Position, whole.Count);
            buffer = new ArraySegment<byte>(whole.Array!, whole.Offset + (int)start, whole.Count - (int)start);
            memory.Position = memory.Length;
            return true;
        }
        buffer = default;
        return false;
    }

    private static int InitialCapacity(Stream input)
    {
        if (!input.CanSeek)
            return 0;
        long remaining = input.Length - input.Position;
        return remaining > 0 && remaining < int.MaxValue ? (int)remaining : 0;
    }

    private static ArraySegment<byte> Written(MemoryStream copy) =>
        copy.TryGetBuffer(out ArraySegment<byte> written) ? written : new ArraySegment<byte>(copy.ToArray());
}
