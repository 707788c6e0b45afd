// The reentrant family: contexts and their settings, files and memory, the
// same results as the eleven, and messages of each call's own.
#include "hostile_fixtures.h"
#include "imgresize.h"
#include "photo_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace imgtest;
using Bytes = std::vector<unsigned char>;

// Lets unique_ptr release a context through imgresize_context_free, so each test's contexts are
// freed even when an ASSERT ends the test early.
struct ContextDeleter {
    void operator()(imgresize_context *context) const { imgresize_context_free(context); }
};
using Context = std::unique_ptr<imgresize_context, ContextDeleter>;

// Creates a context and records a non-fatal failure if creation returned null; the caller still
// gets the pointer either way, because EXPECT does not stop the test.
Context new_context()
{
    Context context(imgresize_context_new());
    EXPECT_NE(nullptr, context.get());
    return context;
}

// The outcome of one memory call: its result, bytes and message.
struct MemoryResult {
    // 1 on success and 0 on failure, exactly as imgresize_resize_memory returned it.
    int ok = 0;
    // A copy of the library's output, taken before that buffer is released, so it outlives the
    // call.
    Bytes bytes;
    // The context's message read straight after the call; the tests expect it to be empty on
    // success.
    std::string message;
};

// Runs one memory resize and checks the output contract: on success a non-null buffer holding size
// bytes, on failure a null output and a size of zero. The buffer is copied and then released with
// imgresize_free on both paths.
MemoryResult resize_memory(imgresize_context *context, const Bytes &input)
{
    MemoryResult result;
    unsigned char *output = nullptr;
    // A non-zero starting value, so the failure branch shows that the call itself writes 0 rather
    // than leaving the caller's value in place.
    size_t size = 12345;
    result.ok = imgresize_resize_memory(context, input.data(), input.size(), &output, &size);
    // Read before any other call on this context, since a later call would replace the message.
    result.message = imgresize_context_error(context);
    if (result.ok) {
        EXPECT_NE(nullptr, output);
        result.bytes.assign(output, output + size);
    } else {
        EXPECT_EQ(nullptr, output);
        EXPECT_EQ(0u, size);
    }
    // Reached on both paths; after a failure output is null here, so this relies on imgresize_free
    // accepting null, which the null-context test also exercises.
    imgresize_free(output);
    return result;
}

// The fixture supplies a temporary directory per test through dir_ and path().
class ReentrantTest : public TempDirTest {};

// ---- Settings -------------------------------------------------------------

TEST_F(ReentrantTest, SettersRefuseWhatIsOutOfRangeWithAMessageAndKeepTheValue)
{
    // One context serves every refusal, so the test can see whether a refused setter disturbs the
    // values already set on that same context.
    const Context context = new_context();
    imgresize_context *c = context.get();
    // Each entry pairs a label for SCOPED_TRACE with a captureless lambda, which converts to the
    // plain function pointer, and the exact message expected after the refusal.
    const struct {
        const char *what;
        int (*set)(imgresize_context *);
        const char *message;
    } refused[] = {
        {"filter 4", [](imgresize_context *x) { return imgresize_context_set_option(x, IMGRESIZE_OPTION_FILTER, 4); },
         "Invalid filter: 4 (must be 0 to 3)"},
        {"filter -1", [](imgresize_context *x) { return imgresize_context_set_option(x, IMGRESIZE_OPTION_FILTER, -1); },
         "Invalid filter: -1 (must be 0 to 3)"},
        {"quality 0", [](imgresize_context *x) { return imgresize_context_set_option(x, IMGRESIZE_OPTION_QUALITY, 0); },
         "Invalid quality: 0 (must be 1 to 100)"},
        {"quality 101", [](imgresize_context *x) { return imgresize_context_set_option(x, IMGRESIZE_OPTION_QUALITY, 101); },
         "Invalid quality: 101 (must be 1 to 100)"},
        {"option 99", [](imgresize_context *x) { return imgresize_context_set_option(x, 99, 1); },
         "Unknown option: 99"},
        {"rule 4", [](imgresize_context *x) { return imgresize_context_set_target(x, 4, 10, 10); },
         "Unknown target rule: 4"},
        {"rule -1", [](imgresize_context *x) { return imgresize_context_set_target(x, -1, 10, 10); },
         "Unknown target rule: -1"},
        {"format webp", [](imgresize_context *x) { return imgresize_context_set_format(x, "webp"); },
         "Unknown output format: 'webp' (png, jpeg, bmp or tga)"},
        {"format .png", [](imgresize_context *x) { return imgresize_context_set_format(x, ".png"); },
         "Unknown output format: '.png' (png, jpeg, bmp or tga)"},
    };

    // The values in force before the refusals: fit 20x20, Lanczos-3, quality
    // 40, JPEG. A refusal must leave every one of them as it was.
    write_png(path("in.png"), make_noise(60, 40, 3, 7));
    // These accepted settings produce before.jpg; the after.jpg written below must match it byte
    // for byte, which is how the test sees that no refusal changed target, filter, quality or
    // format. The uppercase "JPEG" is accepted as well.
    ASSERT_EQ(1, imgresize_context_set_target(c, IMGRESIZE_RULE_FIT, 20, 20));
    ASSERT_EQ(1, imgresize_context_set_option(c, IMGRESIZE_OPTION_FILTER, IMGRESIZE_FILTER_LANCZOS3));
    ASSERT_EQ(1, imgresize_context_set_option(c, IMGRESIZE_OPTION_QUALITY, 40));
    ASSERT_EQ(1, imgresize_context_set_format(c, "JPEG"));
    ASSERT_EQ(1, imgresize_resize_file(c, path("in.png").c_str(), path("before.jpg").c_str()));

    // Every setter in the table must return 0 and leave its own message; the refusals run back to
    // back, so each message replaces the one before it.
    for (const auto &r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(0, r.set(c));
        EXPECT_STREQ(r.message, imgresize_context_error(c));
    }
    // This success must also clear the message left by the last refusal.
    ASSERT_EQ(1, imgresize_resize_file(c, path("in.png").c_str(), path("after.jpg").c_str()));
    EXPECT_STREQ("", imgresize_context_error(c));
    EXPECT_EQ(read_bytes(path("before.jpg")), read_bytes(path("after.jpg")));
}

// Format names are matched regardless of case, and "jpg" and "Jpg" both give jpeg; the output is
// always named out.png, so a non-PNG result can only come from the named format.
TEST_F(ReentrantTest, AcceptedSettingsAndFormatNamesTakeEffect)
{
    write_png(path("in.png"), make_noise(40, 30, 3, 3));
    const struct {
        const char *format;
        const char *magic;
    } formats[] = {
        {"png", "png"}, {"PNG", "png"}, {"jpeg", "jpeg"}, {"jpg", "jpeg"}, {"Jpg", "jpeg"},
        {"bmp", "bmp"}, {"tga", "tga"},
    };
    // A fresh context per name, so a format set for an earlier entry cannot carry over.
    for (const auto &f : formats) {
        SCOPED_TRACE(f.format);
        const Context context = new_context();
        ASSERT_EQ(1, imgresize_context_set_target(context.get(), IMGRESIZE_RULE_EXACT, 10, 8));
        EXPECT_EQ(1, imgresize_context_set_format(context.get(), f.format));
        EXPECT_STREQ("", imgresize_context_error(context.get()));
        // A named format wins over the output path's extension.
        ASSERT_EQ(1, imgresize_resize_file(context.get(), path("in.png").c_str(),
                                           path("out.png").c_str()));
        // The expected format is compared with what format_by_magic reports for the written file,
        // not with its name.
        EXPECT_EQ(f.magic, format_by_magic(path("out.png")));
    }
    // NULL and "" restore the choice by extension.
    const Context context = new_context();
    ASSERT_EQ(1, imgresize_context_set_target(context.get(), IMGRESIZE_RULE_EXACT, 10, 8));
    // "bmp" is set before each reset, so a TGA result can only come from the reset taking effect
    // and the .tga extension then deciding; both null and "" are accepted with 1.
    for (const char *reset : {static_cast<const char *>(nullptr), ""}) {
        ASSERT_EQ(1, imgresize_context_set_format(context.get(), "bmp"));
        ASSERT_EQ(1, imgresize_context_set_format(context.get(), reset));
        ASSERT_EQ(1, imgresize_resize_file(context.get(), path("in.png").c_str(),
                                           path("out.tga").c_str()));
        EXPECT_EQ("tga", format_by_magic(path("out.tga")));
    }
}

TEST_F(ReentrantTest, ANullContextFailsQuietlyAndNothingIsRead)
{
    // A non-null sentinel pointer, never dereferenced, and a non-zero size, so the checks after
    // the memory call show that it clears both outputs even when the context is null.
    unsigned char *output = reinterpret_cast<unsigned char *>(1);
    size_t size = 7;
    const Bytes png = read_bytes(path("missing"));
    // Each entry point given a null context returns its failure value: 0 for setters and resizes,
    // -1 for batch, and "" where a string is returned; with no context there is no message either,
    // so the error call also gives "".
    EXPECT_EQ(0, imgresize_context_set_target(nullptr, IMGRESIZE_RULE_FIT, 1, 1));
    EXPECT_EQ(0, imgresize_context_set_option(nullptr, IMGRESIZE_OPTION_QUALITY, 50));
    EXPECT_EQ(0, imgresize_context_set_format(nullptr, "png"));
    EXPECT_STREQ("", imgresize_context_error(nullptr));
    EXPECT_EQ(0, imgresize_resize_file(nullptr, "a.png", "b.png"));
    EXPECT_EQ(0, imgresize_resize_memory(nullptr, "x", 1, &output, &size));
    EXPECT_EQ(nullptr, output);
    EXPECT_EQ(0u, size);
    EXPECT_EQ(-1, imgresize_batch_directory(nullptr, "a", "b"));
    EXPECT_STREQ("", imgresize_info_file(nullptr, "a.png"));
    EXPECT_STREQ("", imgresize_info_memory(nullptr, "x", 1));
    // Both release functions must accept null without effect; the test passes only if neither call
    // crashes.
    imgresize_context_free(nullptr);
    imgresize_free(nullptr);
}

// ---- The same results as the eleven ---------------------------------------

TEST_F(ReentrantTest, FileResultsAreTheElevensByteForByte)
{
    // A four-channel PNG and a 400x300 JPEG saved at quality 90 are the inputs the cases below
    // share.
    write_png(path("in.png"), make_noise(90, 60, 4, 11));
    write_jpeg(path("in.jpg"), make_noise(400, 300, 3, 12), 90);
    // Each case names an input, a rule with its two arguments (b is 0 where percent and thumbnail
    // take one), a filter, a quality and an output name whose extension decides the format on both
    // sides.
    const struct {
        const char *input;
        int rule, a, b;
        int filter, quality;
        const char *output;
    } cases[] = {
        {"in.png", IMGRESIZE_RULE_EXACT, 31, 17, IMGRESIZE_FILTER_POINT, 85, "o.png"},
        {"in.png", IMGRESIZE_RULE_FIT, 50, 50, IMGRESIZE_FILTER_BILINEAR, 85, "o.tga"},
        {"in.png", IMGRESIZE_RULE_PERCENT, 150, 0, IMGRESIZE_FILTER_LANCZOS3, 85, "o.bmp"},
        {"in.png", IMGRESIZE_RULE_THUMBNAIL, 24, 0, IMGRESIZE_FILTER_BICUBIC, 85, "o.webp"},
        {"in.jpg", IMGRESIZE_RULE_FIT, 40, 40, IMGRESIZE_FILTER_BICUBIC, 30, "o.jpg"},
        {"in.jpg", IMGRESIZE_RULE_PERCENT, 10, 0, IMGRESIZE_FILTER_LANCZOS3, 95, "o.jpeg"},
        {"in.jpg", IMGRESIZE_RULE_THUMBNAIL, 64, 0, IMGRESIZE_FILTER_POINT, 85, "o"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.input) + " rule " + std::to_string(c.rule) + " -> " + c.output);
        // These context-free setters feed the eleven calls below; the context created afterwards
        // receives the same values through its own options.
        imgresize_set_filter(c.filter);
        imgresize_set_quality(c.quality);
        const std::string in = path(c.input), eleven = path(std::string("eleven-") + c.output);
        int ok = 0;
        // Maps the rule to the matching eleven call; the default branch covers THUMBNAIL, the only
        // rule in the table not named by a case.
        switch (c.rule) {
        case IMGRESIZE_RULE_EXACT: ok = imgresize_exact(in.c_str(), eleven.c_str(), c.a, c.b); break;
        case IMGRESIZE_RULE_FIT: ok = imgresize_fit(in.c_str(), eleven.c_str(), c.a, c.b); break;
        case IMGRESIZE_RULE_PERCENT: ok = imgresize_percent(in.c_str(), eleven.c_str(), c.a); break;
        default: ok = imgresize_thumbnail(in.c_str(), eleven.c_str(), c.a); break;
        }
        // imgresize_last_error holds the eleven's message, which is kept apart from any context's
        // message.
        ASSERT_EQ(1, ok) << imgresize_last_error();

        // A new context per case with the same target, filter and quality; no format is set, so
        // both sides choose the format from the same kind of output name, including the "o.webp"
        // and extensionless "o" cases.
        const Context context = new_context();
        ASSERT_EQ(1, imgresize_context_set_target(context.get(), c.rule, c.a, c.b));
        ASSERT_EQ(1, imgresize_context_set_option(context.get(), IMGRESIZE_OPTION_FILTER, c.filter));
        ASSERT_EQ(1, imgresize_context_set_option(context.get(), IMGRESIZE_OPTION_QUALITY, c.quality));
        const std::string reentrant = path(std::string("context-") + c.output);
        ASSERT_EQ(1, imgresize_resize_file(context.get(), in.c_str(), reentrant.c_str()))
            << imgresize_context_error(context.get());
        // Byte equality, so any difference in resampling, encoding or metadata between the two
        // paths fails the case.
        EXPECT_EQ(read_bytes(eleven), read_bytes(reentrant));
    }
}

// Two contexts and the eleven's message must stay independent: a failure reports only where it
// happened, and a later success clears only its own message.
TEST_F(ReentrantTest, ContextsAndTheElevensKeepTheirMessagesApart)
{
    const Context first = new_context(), second = new_context();
    ASSERT_EQ(1, imgresize_context_set_target(first.get(), IMGRESIZE_RULE_FIT, 10, 10));
    ASSERT_EQ(1, imgresize_context_set_target(second.get(), IMGRESIZE_RULE_FIT, 10, 10));
    // Fails because none.png was never written; the eleven's message is saved so it can be checked
    // as unchanged after the context calls.
    EXPECT_EQ(0, imgresize_exact(path("none.png").c_str(), path("o.png").c_str(), 5, 5));
    const std::string eleven = imgresize_last_error();

    EXPECT_EQ(0, imgresize_resize_file(first.get(), path("missing-1.png").c_str(),
                                       path("o.png").c_str()));
    // The message quotes the input path exactly as given and ends with "can't fopen".
    EXPECT_EQ("Failed to inspect or load image '" + path("missing-1.png") + "': can't fopen",
              imgresize_context_error(first.get()));
    // The second context, untouched by the first one's failure, still reports an empty message.
    EXPECT_STREQ("", imgresize_context_error(second.get()));
    EXPECT_EQ(eleven, imgresize_last_error());

    // A success on the second leaves the first's message, and vice versa.
    write_png(path("in.png"), make_uniform(20, 20, 3, 90));
    // A success on the second context clears only that context's message, as the next two checks
    // confirm.
    EXPECT_EQ(1, imgresize_resize_file(second.get(), path("in.png").c_str(), path("o.png").c_str()));
    EXPECT_STREQ("", imgresize_context_error(second.get()));
    EXPECT_EQ("Failed to inspect or load image '" + path("missing-1.png") + "': can't fopen",
              imgresize_context_error(first.get()));
    EXPECT_EQ(eleven, imgresize_last_error());
}

// A new context has no target; both the file and the memory resize are refused with the same
// message until set_target is called.
TEST_F(ReentrantTest, AResizeBeforeAnyTargetIsRefused)
{
    const Context context = new_context();
    write_png(path("in.png"), make_uniform(8, 8, 1, 5));
    EXPECT_EQ(0, imgresize_resize_file(context.get(), path("in.png").c_str(), path("o.png").c_str()));
    EXPECT_STREQ("No target: call imgresize_context_set_target() first",
                 imgresize_context_error(context.get()));
    const MemoryResult result = resize_memory(context.get(), read_bytes(path("in.png")));
    EXPECT_EQ(0, result.ok);
    EXPECT_EQ("No target: call imgresize_context_set_target() first", result.message);
    // The refused file call must not create the output at all.
    EXPECT_FALSE(fs::exists(path("o.png")));
}

// ---- Memory ---------------------------------------------------------------

// Inputs with everything a file can have: every channel count, a JPEG large
// enough to be decoded reduced, EXIF orientations and ICC profiles.
std::vector<std::pair<std::string, Bytes>> memory_inputs(const fs::path &dir)
{
    // Returns name and bytes pairs; each file is also left on disk under dir, so tests can run the
    // same input through the file calls.
    std::vector<std::pair<std::string, Bytes>> inputs;
    // Reads back what was just written, so the memory bytes are exactly the file's bytes.
    const auto add_file = [&](const std::string &name) {
        inputs.emplace_back(name, read_bytes(dir / name));
    };
    write_png(dir / "grey.png", make_noise(37, 23, 1, 1));
    write_png(dir / "grey-alpha.png", make_noise(37, 23, 2, 2));
    write_png(dir / "rgba.png", make_noise(64, 48, 4, 3));
    write_jpeg(dir / "large.jpg", make_noise(800, 600, 3, 4), 90);
    write_bmp(dir / "rgb.bmp", make_noise(30, 20, 3, 5));
    write_tga(dir / "rgb.tga", make_noise(30, 20, 3, 6));
    // The GIF's bytes come from make_gif and are written unchanged, unlike the other inputs, which
    // pass pixels to an encoder helper.
    write_bytes(dir / "one.gif", make_gif(12, 9));
    for (const char *name : {"grey.png", "grey-alpha.png", "rgba.png", "large.jpg", "rgb.bmp",
                             "rgb.tga", "one.gif"})
        add_file(name);

    // A JPEG turned a quarter (orientation 6) carrying an RGB profile in two
    // segments, and a PNG mirrored (orientation 2) carrying a grey one.
    write_jpeg(dir / "plain.jpg", make_noise(120, 80, 3, 7), 92);
    const Bytes rgb_profile = photo::icc_profile(3000, "RGB ");
    // Splits the RGB profile into two payloads, one for each 0xE2 segment added below.
    const auto parts = photo::jpeg_icc_payloads(rgb_profile, 2);
    // Inserts into the plain JPEG one APP1 (0xE1) segment carrying EXIF orientation 6 and two APP2
    // (0xE2) segments carrying the profile parts.
    const Bytes oriented_jpeg = photo::with_jpeg_segments(
        read_bytes(dir / "plain.jpg"),
        {{0xE1, photo::jpeg_exif_payload(photo::exif_block(6, true))}, {0xE2, parts[0]}, {0xE2, parts[1]}});
    write_bytes(dir / "oriented.jpg", oriented_jpeg);
    add_file("oriented.jpg");
    write_png(dir / "plain.png", make_noise(50, 30, 1, 8));
    const Bytes grey_profile = photo::icc_profile(400, "GRAY");
    // Adds to the plain PNG an eXIf chunk with orientation 2 and an iCCP chunk whose grey profile
    // is first passed through zlib_stored.
    const Bytes oriented_png = photo::with_png_chunks(
        read_bytes(dir / "plain.png"),
        {photo::png_chunk("eXIf", photo::exif_block(2, false)),
         photo::png_chunk("iCCP", photo::png_icc_data(photo::zlib_stored(grey_profile)))});
    write_bytes(dir / "oriented.png", oriented_png);
    add_file("oriented.png");
    return inputs;
}

TEST_F(ReentrantTest, MemoryResultsAreTheFilesBytesForEveryInputRuleAndFormat)
{
    // Every input runs under five settings, covering all four rules, the four named formats and
    // the default.
    const auto inputs = memory_inputs(dir_);
    const struct {
        int rule, a, b, filter;
        const char *format;
    } settings[] = {
        {IMGRESIZE_RULE_FIT, 100, 100, IMGRESIZE_FILTER_BICUBIC, "png"},
        {IMGRESIZE_RULE_EXACT, 33, 70, IMGRESIZE_FILTER_LANCZOS3, "jpeg"},
        {IMGRESIZE_RULE_PERCENT, 30, 0, IMGRESIZE_FILTER_BILINEAR, "bmp"},
        {IMGRESIZE_RULE_THUMBNAIL, 64, 0, IMGRESIZE_FILTER_POINT, "tga"},
        {IMGRESIZE_RULE_PERCENT, 200, 0, IMGRESIZE_FILTER_BICUBIC, nullptr}, // PNG by default
    };
    for (const auto &input : inputs) {
        const std::string in = path(input.first);
        for (const auto &s : settings) {
            SCOPED_TRACE(input.first + " rule " + std::to_string(s.rule) + " " +
                         (s.format ? s.format : "(default)"));
            // A new context per input and setting, so each format, nullptr included, starts from a
            // fresh context.
            const Context context = new_context();
            ASSERT_EQ(1, imgresize_context_set_target(context.get(), s.rule, s.a, s.b));
            ASSERT_EQ(1, imgresize_context_set_option(context.get(), IMGRESIZE_OPTION_FILTER, s.filter));
            // A null format leaves the choice to the output; in memory there is no name, so the
            // result is PNG, as the table's last row relies on.
            ASSERT_EQ(1, imgresize_context_set_format(context.get(), s.format));
            // The memory call runs first and the file call then reuses the same context and its
            // settings.
            const MemoryResult memory = resize_memory(context.get(), input.second);
            ASSERT_EQ(1, memory.ok) << memory.message;
            EXPECT_EQ("", memory.message);
            // The file's extension says nothing: the default is PNG in memory,
            // so the file is given a .png name.
            ASSERT_EQ(1, imgresize_resize_file(context.get(), in.c_str(), path("out.png").c_str()))
                << imgresize_context_error(context.get());
            // The memory bytes must equal the file's bytes for every input, oriented and profiled
            // ones included.
            EXPECT_EQ(read_bytes(path("out.png")), memory.bytes);
        }
    }
}

TEST_F(ReentrantTest, MemoryCallsRefuseMissingDataAndPointers)
{
    const Context context = new_context();
    // A target is set so that each refusal below comes from the arguments, not from the
    // missing-target check.
    ASSERT_EQ(1, imgresize_context_set_target(context.get(), IMGRESIZE_RULE_FIT, 10, 10));
    unsigned char *output = nullptr;
    size_t size = 0;
    const unsigned char byte = 0x89;
    // The third row has bad input and bad output pointers and expects the input message, so input
    // is checked first. The last row asks for 2^31 bytes behind a single byte and must be refused
    // by its size alone, one past the stated limit of 2147483647.
    const struct {
        const void *data;
        size_t size;
        unsigned char **output;
        size_t *output_size;
        const char *message;
    } cases[] = {
        {nullptr, 10, &output, &size, "Input data is NULL or empty"},
        {&byte, 0, &output, &size, "Input data is NULL or empty"},
        {nullptr, 0, nullptr, nullptr, "Input data is NULL or empty"}, // the input first
        {&byte, 1, nullptr, &size, "Output pointers are NULL"},
        {&byte, 1, &output, nullptr, "Output pointers are NULL"},
        {&byte, size_t(1) << 31, &output, &size,
         "Input data too large: 2147483648 bytes (at most 2147483647)"},
    };
    // Each refusal replaces the message of the one before it on the shared context.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(0, imgresize_resize_memory(context.get(), c.data, c.size, c.output, c.output_size));
        EXPECT_STREQ(c.message, imgresize_context_error(context.get()));
    }
    // On failure info_memory returns "" and reports through the context; here the data pointer is
    // null although the size is 3.
    EXPECT_STREQ("", imgresize_info_memory(context.get(), nullptr, 3));
    EXPECT_STREQ("Input data is NULL or empty", imgresize_context_error(context.get()));
}

// A file's message with its path named as memory is.
std::string as_memory(std::string message, const std::string &path)
{
    // Replaces only the first occurrence of the path; a message without the path comes back
    // unchanged. For example "Failed to inspect or load image '/t/x.png': ..." becomes "Failed to
    // inspect or load image '<memory>': ...".
    const size_t at = message.find(path);
    if (at != std::string::npos)
        message.replace(at, path.size(), "<memory>");
    return message;
}

TEST_F(ReentrantTest, HostileBytesFailInMemoryWithTheFilesMessages)
{
    // Every hostile fixture, bombs included, and a file no decoder knows,
    // each through exact (the decoder's message) and fit (the probe's).
    auto fixtures = hostile_fixtures();
    // A five-byte text file with a .bin extension joins the hostile set as input no decoder knows.
    fixtures.push_back({"not_an_image", ".bin", Bytes{'h', 'e', 'l', 'l', 'o'}});
    for (const auto &fixture : fixtures) {
        const std::string file = path(std::string(fixture.name) + fixture.extension);
        write_bytes(file, fixture.bytes);
        for (int rule : {IMGRESIZE_RULE_EXACT, IMGRESIZE_RULE_FIT}) {
            SCOPED_TRACE(std::string(fixture.name) + " rule " + std::to_string(rule));
            const Context context = new_context();
            ASSERT_EQ(1, imgresize_context_set_target(context.get(), rule, 40, 30));
            // The file call runs first on this context; its message is copied into a string before
            // the memory call replaces it.
            const int file_ok =
                imgresize_resize_file(context.get(), file.c_str(), path("out.png").c_str());
            const std::string file_message = imgresize_context_error(context.get());
            const MemoryResult memory = resize_memory(context.get(), fixture.bytes);
            EXPECT_EQ(file_ok, memory.ok);
            // The messages must match once the file's path has been replaced by <memory>.
            EXPECT_EQ(as_memory(file_message, file), memory.message);
            // Where a fixture is accepted, both paths must also produce the same bytes.
            if (file_ok) {
                EXPECT_EQ(read_bytes(path("out.png")), memory.bytes);
            }
        }
    }
}

// ---- Information ------------------------------------------------------------

TEST_F(ReentrantTest, InfoRecordsCarryTheChannelCountAndMatchBetweenFileAndMemory)
{
    const auto inputs = memory_inputs(dir_);
    const struct {
        const char *name;
        const char *record; // without file_size, which follows the bytes
        int channels;
    } expected[] = {
        {"grey.png", R"({"width":37,"height":23,"format":"png")", 1},
        {"grey-alpha.png", R"({"width":37,"height":23,"format":"png")", 2},
        {"rgba.png", R"({"width":64,"height":48,"format":"png")", 4},
        {"large.jpg", R"({"width":800,"height":600,"format":"jpeg")", 3},
        {"rgb.bmp", R"({"width":30,"height":20,"format":"bmp")", 3},
        {"rgb.tga", R"({"width":30,"height":20,"format":"tga")", 3},
        {"one.gif", R"({"width":12,"height":9,"format":"gif")", 4},
        {"oriented.jpg", R"({"width":80,"height":120,"format":"jpeg")", 3}, // displayed
        {"oriented.png", R"({"width":50,"height":30,"format":"png")", 1},
    };
    // For each name the expected record is built in full; oriented.jpg is stored as 120x80 but
    // reports 80x120, while the mirrored PNG keeps 50x30.
    for (const auto &e : expected) {
        SCOPED_TRACE(e.name);
        Bytes bytes;
        // A linear search by name; a name absent from inputs would leave bytes empty and make the
        // expected file_size 0.
        for (const auto &input : inputs)
            if (input.first == e.name)
                bytes = input.second;
        // For grey.png of N bytes this gives
        // {"width":37,"height":23,"format":"png","file_size":N,"channels":1}.
        const std::string record = std::string(e.record) + ",\"file_size\":" +
                                   std::to_string(bytes.size()) + ",\"channels\":" +
                                   std::to_string(e.channels) + "}";
        const Context context = new_context();
        // The memory record and the file record must be identical, file_size included, since the
        // memory input is the file's bytes.
        EXPECT_EQ(record, imgresize_info_memory(context.get(), bytes.data(), bytes.size()));
        EXPECT_STREQ("", imgresize_context_error(context.get()));
        EXPECT_EQ(record, imgresize_info_file(context.get(), path(e.name).c_str()));
        // The eleven's record is the same but for the channels.
        const std::string eleven = record.substr(0, record.find(",\"channels\"")) + "}";
        EXPECT_EQ(eleven, imgresize_info(path(e.name).c_str()));
    }
}

TEST_F(ReentrantTest, InfoFailuresNameTheInput)
{
    const Context context = new_context();
    const Bytes garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    // Bytes that no decoder recognises return "", and the message names the input as <memory>.
    EXPECT_STREQ("", imgresize_info_memory(context.get(), garbage.data(), garbage.size()));
    EXPECT_STREQ("Failed to read image info for '<memory>': unknown image type",
                 imgresize_context_error(context.get()));
    EXPECT_STREQ("", imgresize_info_file(context.get(), path("missing.png").c_str()));
    // A missing file fails at stat, and that message gives the path without quotes.
    EXPECT_EQ("Failed to stat file: " + path("missing.png"), imgresize_context_error(context.get()));
    // An empty path gets its own message, separate from the missing-file one.
    EXPECT_STREQ("", imgresize_info_file(context.get(), ""));
    EXPECT_STREQ("Input path is NULL or empty", imgresize_context_error(context.get()));
}

// ---- Batch ------------------------------------------------------------------

TEST_F(ReentrantTest, BatchTakesTheContextsBoundsAndFormat)
{
    fs::create_directories(dir_ / "in");
    write_png(dir_ / "in" / "a.png", make_noise(80, 40, 3, 1));
    write_jpeg(dir_ / "in" / "b.JPG", make_noise(40, 80, 3, 2));
    // The text file is not counted: the batch returns 2, one for each image.
    write_text(dir_ / "in" / "notes.txt", "skipped");
    const Context context = new_context();
    // A thumbnail bound of 20 with b 0; each output's longer side must be 20, whether the input is
    // 80x40 or 40x80.
    ASSERT_EQ(1, imgresize_context_set_target(context.get(), IMGRESIZE_RULE_THUMBNAIL, 20, 0));
    // The outputs keep their input names, a.png and b.JPG, but both hold BMP data because of this
    // format.
    ASSERT_EQ(1, imgresize_context_set_format(context.get(), "bmp"));
    EXPECT_EQ(2, imgresize_batch_directory(context.get(), path("in").c_str(), path("out").c_str()));
    EXPECT_STREQ("", imgresize_context_error(context.get()));
    for (const char *name : {"a.png", "b.JPG"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ("bmp", format_by_magic(dir_ / "out" / name));
        Image image;
        ASSERT_TRUE(load_image(dir_ / "out" / name, image));
        EXPECT_EQ(20, std::max(image.width, image.height));
    }

    // An exact target is refused for batch with -1 and a message; a fit target with a zero side is
    // refused next with its own bounds message.
    ASSERT_EQ(1, imgresize_context_set_target(context.get(), IMGRESIZE_RULE_EXACT, 20, 20));
    EXPECT_EQ(-1, imgresize_batch_directory(context.get(), path("in").c_str(), path("out").c_str()));
    EXPECT_STREQ("Batch needs a fit or thumbnail target", imgresize_context_error(context.get()));
    ASSERT_EQ(1, imgresize_context_set_target(context.get(), IMGRESIZE_RULE_FIT, 0, 20));
    EXPECT_EQ(-1, imgresize_batch_directory(context.get(), path("in").c_str(), path("out").c_str()));
    EXPECT_STREQ("Invalid batch bounds: 0x20 (must be > 0)", imgresize_context_error(context.get()));
}

// ---- Names ------------------------------------------------------------------

TEST_F(ReentrantTest, Utf8NamesOpenAndAreWritten)
{
    // Cyrillic and CJK names in and out, for files and a batch's directories
    // (on Windows through the wide API, whatever the code page; elsewhere
    // the bytes are the name). The fixture is written under a plain name and
    // copied, so that nothing but the library needs the wide names.
    write_png(path("plain.png"), make_noise(50, 40, 3, 9));
    // u8path builds every name from UTF-8, so the same bytes reach the library on each platform.
    const fs::path folder = dir_ / fs::u8path(u8"папка-文件夹");
    fs::create_directories(folder);
    const fs::path in = folder / fs::u8path(u8"фото-写真.png");
    write_bytes(in, read_bytes(path("plain.png")));
    const fs::path out = dir_ / fs::u8path(u8"миниатюра-縮小.jpg");

    const Context context = new_context();
    ASSERT_EQ(1, imgresize_context_set_target(context.get(), IMGRESIZE_RULE_FIT, 25, 25));
    // u8string hands the library the UTF-8 bytes of both paths.
    ASSERT_EQ(1, imgresize_resize_file(context.get(), in.u8string().c_str(), out.u8string().c_str()))
        << imgresize_context_error(context.get());
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ("jpeg", format_by_magic(out));
    const std::string record = imgresize_info_file(context.get(), out.u8string().c_str());
    // A 50x40 input fitted into 25x25 is halved to 25x20, so the record must start with exactly
    // that text.
    EXPECT_EQ(0u, record.find(R"({"width":25,"height":20,"format":"jpeg")")) << record;

    const fs::path batch_out = dir_ / fs::u8path(u8"выход-出力");
    // No format was set on this context, so the one PNG in the folder comes out as PNG under the
    // same name in the new directory.
    EXPECT_EQ(1, imgresize_batch_directory(context.get(), folder.u8string().c_str(),
                                           batch_out.u8string().c_str()))
        << imgresize_context_error(context.get());
    EXPECT_EQ("png", format_by_magic(batch_out / fs::u8path(u8"фото-写真.png")));

    // A name that is not UTF-8 cannot name a file on Windows, and is refused
    // there like a missing one; elsewhere its bytes are just a name.
    const std::string bad = dir_.u8string() + "/bad-\xff.png";
    // Whether the platform refuses the name or simply finds no such file, the call fails with the
    // same message a missing file gives, quoting the name as passed.
    EXPECT_EQ(0, imgresize_resize_file(context.get(), bad.c_str(), path("never.png").c_str()));
    EXPECT_EQ("Failed to inspect or load image '" + bad + "': can't fopen",
              imgresize_context_error(context.get()));
}

} // namespace
