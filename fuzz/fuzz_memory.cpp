// libFuzzer entry point for the reentrant family: treats the input as an
// image file's bytes held in memory, as a server holds an upload.
//
// imgresize_info_memory() describes the bytes; when they have a size, they
// are fitted with imgresize_resize_memory() into small boxes with every
// filter and output format, each output checked (it decodes, from memory,
// and fits its box touching it on one side). Once per input the same fit is
// made through files (the bytes written out, imgresize_resize_file()), and
// the file written must hold exactly the bytes the memory call returned;
// a failure must fail the same way, with the message naming <memory> where
// the file's names the path.
//
// A breach of any of this aborts, besides the sanitizers' own checks. Large
// claimed sizes are fitted once, as in the file harness (fuzz_imgresize.cpp).
#include "imgresize.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr long long kMaxPixels = 1LL << 18;

[[noreturn]] void fail(const char *what, imgresize_context *context)
{
    std::fprintf(stderr, "imgresize contract broken: %s; context error: \"%s\"\n", what,
                 imgresize_context_error(context));
    std::abort();
}

// A directory of its own for this process, removed when the process exits.
const fs::path &scratch()
{
    static const struct Directory {
        fs::path path;
        Directory()
        {
            std::random_device random;
            do
                path = fs::temp_directory_path() / ("imgresize-fuzz-memory-" + std::to_string(random()));
            while (!fs::create_directory(path));
        }
        ~Directory()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } directory;
    return directory.path;
}

// Width and height from a record of the reentrant family; false for "".
bool record_size(imgresize_context *context, const char *record, long long &width,
                 long long &height)
{
    if (record == nullptr)
        fail("an info call returned NULL", context);
    if (record[0] == '\0') {
        if (imgresize_context_error(context)[0] == '\0')
            fail("an info call failed without a message", context);
        return false;
    }
    if (imgresize_context_error(context)[0] != '\0')
        fail("an info call succeeded but left a message", context);
    int channels = 0;
    if (std::sscanf(record, "{\"width\":%lld,\"height\":%lld,", &width, &height) != 2 ||
        std::strstr(record, "\"channels\":") == nullptr ||
        std::sscanf(std::strstr(record, "\"channels\":"), "\"channels\":%d}", &channels) != 1 ||
        channels < 1 || channels > 4)
        fail("an info record lacks its size or channels", context);
    return true;
}

struct Box {
    const char *format;
    int max_width, max_height; // each box shrinks some inputs and enlarges others
};

const Box kBoxes[] = {{"png", 8, 8}, {"jpeg", 5, 3}, {"bmp", 1, 1}, {"tga", 17, 4}};

// Fits the bytes into the box in memory; false when the library refuses.
bool fit_in_memory(imgresize_context *context, const uint8_t *data, size_t size, const Box &box,
                   Bytes &result)
{
    imgresize_context_set_target(context, IMGRESIZE_RULE_FIT, box.max_width, box.max_height);
    imgresize_context_set_format(context, box.format);
    unsigned char *output = nullptr;
    size_t output_size = 0;
    if (!imgresize_resize_memory(context, data, size, &output, &output_size)) {
        if (imgresize_context_error(context)[0] == '\0')
            fail("a memory fit failed without a message", context);
        if (output != nullptr || output_size != 0)
            fail("a failed memory fit returned a buffer", context);
        return false;
    }
    if (imgresize_context_error(context)[0] != '\0')
        fail("a memory fit succeeded but left a message", context);
    if (output == nullptr || output_size == 0)
        fail("a memory fit succeeded without output", context);
    result.assign(output, output + output_size);
    imgresize_free(output);
    long long width = 0, height = 0;
    if (!record_size(context, imgresize_info_memory(context, result.data(), result.size()), width,
                     height))
        fail("a memory fit returned bytes that do not decode", context);
    if (width < 1 || height < 1 || width > box.max_width || height > box.max_height ||
        (width != box.max_width && height != box.max_height))
        fail("a memory fit does not fit its box on one side exactly", context);
    return true;
}

void write_file(const fs::path &path, const uint8_t *data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    if (!out.good()) {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        std::abort();
    }
}

// The same fit through files: the same outcome, the same bytes, the same
// message but for the input's name.
void compare_with_files(imgresize_context *context, const uint8_t *data, size_t size,
                        const Box &box, bool memory_ok, const std::string &memory_message,
                        const Bytes &memory_bytes)
{
    const fs::path input = scratch() / "in.img", output = scratch() / "out.img";
    write_file(input, data, size);
    std::error_code ignored;
    fs::remove(output, ignored);
    imgresize_context_set_target(context, IMGRESIZE_RULE_FIT, box.max_width, box.max_height);
    imgresize_context_set_format(context, box.format);
    const bool file_ok =
        imgresize_resize_file(context, input.string().c_str(), output.string().c_str()) != 0;
    std::string file_message = imgresize_context_error(context);
    for (const fs::path &path : {input, output}) {
        const size_t at = file_message.find(path.string());
        if (at != std::string::npos)
            file_message.replace(at, path.string().size(), "<memory>");
    }
    if (file_ok != memory_ok || file_message != memory_message)
        fail("a memory fit and the same fit through files differ in outcome or message", context);
    if (file_ok) {
        std::ifstream in(output, std::ios::binary);
        const Bytes file_bytes{std::istreambuf_iterator<char>(in), {}};
        if (file_bytes != memory_bytes)
            fail("a memory fit and the same fit through files wrote different bytes", context);
    }
    fs::remove(input, ignored);
    fs::remove(output, ignored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    imgresize_context *context = imgresize_context_new();
    if (context == nullptr)
        return 0;
    long long width = 0, height = 0;
    const bool has_size = size > 0 &&
                          record_size(context, imgresize_info_memory(context, data, size), width,
                                      height) &&
                          width > 0 && height > 0;

    Bytes result;
    const bool first_ok = fit_in_memory(context, data, size, kBoxes[0], result);
    // An empty input is refused before anything is read; an empty file is
    // read and refused by the decoder, with another message.
    if (size > 0)
        compare_with_files(context, data, size, kBoxes[0], first_ok,
                           imgresize_context_error(context), result);
    if (has_size && width * height <= kMaxPixels && first_ok) {
        // Once the decoder refuses the bytes, every later call would too.
        bool decodes = true;
        for (int filter = 0; filter < 4 && decodes; ++filter) {
            imgresize_context_set_option(context, IMGRESIZE_OPTION_FILTER, filter);
            imgresize_context_set_option(context, IMGRESIZE_OPTION_QUALITY, 1 + filter * 33);
            for (const Box &box : kBoxes)
                if (!(decodes = fit_in_memory(context, data, size, box, result)))
                    break;
        }
    }
    imgresize_context_free(context);
    return 0;
}
