using System;
using System.Globalization;

namespace Quendril.ImgResize;

/// <summary>
/// Reads the library's info record, a flat one-line JSON object whose values
/// are integers or plain strings:
/// <c>{"width":640,"height":480,"format":"png","file_size":12345,"channels":3}</c>.
/// Keys it does not know are skipped, so a library that adds one still works.
/// </summary>
internal static class InfoRecord
{
    internal static ImageInfo Parse(string record)
    {
        long? width = null, height = null, fileSize = null, channels = null;
        string? format = null;
        int position = 0;
        Expect(record, ref position, '{');
        while (true) {
            string key = ReadString(record, ref position);
            Expect(record, ref position, ':');
            if (position < record.Length && record[position] == '"') {
                string text = ReadString(record, ref position);
                if (key == "format")
                    format = text;
            } else {
                long number = ReadInteger(record, ref position);
                switch (key) {
                case "width": width = number; break;
                case "height": height = number; break;
                case "file_size": fileSize = number; break;
                case "channels": channels = number; break;
                }
            }
            if (position < record.Length && record[position] == ',') {
                ++position;
                continue;
            }
            Expect(record, ref position, '}');
            break;
        }
        if (position != record.Length || width is null || height is null || format is null ||
            fileSize is null || channels is null || width > int.MaxValue || height > int.MaxValue ||
            channels > int.MaxValue)
            throw Malformed(record);
        return new ImageInfo((int)width, (int)height, format, fileSize.Value, (int)channels);
    }

    private static void Expect(string record, ref int position, char expected)
    {
        if (position >= record.Length || record[position] != expected)
            throw Malformed(record);
        ++position;
    }

    // Strings of the record hold no escapes; a backslash is refused.
    private static string ReadString(string record, ref int position)
    {
        Expect(record, ref position, '"');
        int end = record.IndexOf('"', position);
        if (end < 0 || record.IndexOf('\\', position, end - position) >= 0)
            throw Malformed(record);
        string text = record.Substring(position, end - position);
        position = end + 1;
        return text;
    }

    private static long ReadInteger(string record, ref int position)
    {
        int start = position;
        while (position < record.Length && record[position] >= '0' && record[position] <= '9')
            ++position;
        if (position == start || !long.TryParse(record.Substring(start, position - start), NumberStyles.None,
                                                CultureInfo.InvariantCulture, out long value))
            throw Malformed(record);
        return value;
    }

    private static ImgResizeException Malformed(string record) =>
        new($"quendril-imgresize returned an info record this binding cannot read: {record}");
}
