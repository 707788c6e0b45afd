// Many calls at once: eight threads, each with a context of its own, run a
// mix of operations (memory and files, photographs, hostile files and bombs,
// failing writes, bad arguments) over and over, and every result must be
// what the same call gives when made alone: the same return value, the same
// bytes and the same message.
#include "hostile_fixtures.h"
#include "imgresize.h"
#include "photo_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace imgtest;
using Bytes = std::vector<unsigned char>;

// What one call gave.
struct Outcome {
    // long holds any int return as well as the 0 or 1 the info jobs record.
    long result = 0;
    std::string message;
    Bytes bytes; // the memory output, the file written or the info record
};

// Equal only when result, message and bytes all match, so a changed message alone counts as a
// difference.
bool operator==(const Outcome &a, const Outcome &b)
{
    return a.result == b.result && a.message == b.message && a.bytes == b.bytes;
}

// A thread's own directory for outputs; the text "THREAD" stands for it in
// messages, so that every thread's outcomes compare with its references.
struct Place {
    fs::path dir;
    std::string text() const { return dir.u8string(); }
};

// Replaces every occurrence of the thread's directory path. A message naming
// "<dir>/missing/out.png" becomes "THREAD/missing/out.png".
std::string neutral(std::string message, const Place &place)
{
    const std::string dir = place.text();
    for (size_t at; (at = message.find(dir)) != std::string::npos;)
        message.replace(at, dir.size(), "THREAD");
    return message;
}

using Call = std::function<Outcome(imgresize_context *, const Place &)>;

struct Job {
    std::string name;
    Call call;
};

// The target and the rest of the settings a job sets on its context.
struct Settings {
    // rule, a and b have no defaults, so every brace list names them. {IMGRESIZE_RULE_FIT, 120,
    // 120} takes the bicubic filter, quality 85 and a null format.
    int rule, a, b;
    int filter = IMGRESIZE_FILTER_BICUBIC;
    int quality = 85;
    const char *format = nullptr;
};

// Every setting is written on every call, so a context reused job after job carries none of the
// previous job's settings into the next.
void apply(imgresize_context *context, const Settings &s)
{
    imgresize_context_set_target(context, s.rule, s.a, s.b);
    imgresize_context_set_option(context, IMGRESIZE_OPTION_FILTER, s.filter);
    imgresize_context_set_option(context, IMGRESIZE_OPTION_QUALITY, s.quality);
    imgresize_context_set_format(context, s.format);
}

// input points into the fixture's vectors, which outlive every call; the settings are captured by
// value.
Call memory_resize(const Bytes *input, Settings settings)
{
    return [input, settings](imgresize_context *context, const Place &place) {
        apply(context, settings);
        unsigned char *output = nullptr;
        size_t size = 0;
        Outcome outcome;
        outcome.result =
            imgresize_resize_memory(context, input->data(), input->size(), &output, &size);
        // The message is read after every call, successful or not, so a message left over from an
        // earlier job shows up as a mismatch.
        outcome.message = neutral(imgresize_context_error(context), place);
        if (output != nullptr)
            outcome.bytes.assign(output, output + size);
        imgresize_free(output);
        return outcome;
    };
}

// Writes into the thread's own place. A regular file left by an earlier run of this job is removed
// first, so the bytes read back come from this call. A directory at that name, as in "write over a
// directory", stays.
Call file_resize(std::string input, std::string output_name, Settings settings)
{
    return [input, output_name, settings](imgresize_context *context, const Place &place) {
        apply(context, settings);
        const fs::path output = place.dir / fs::u8path(output_name);
        std::error_code ignored;
        if (fs::is_regular_file(output, ignored))
            fs::remove(output, ignored);
        Outcome outcome;
        outcome.result =
            imgresize_resize_file(context, input.c_str(), output.u8string().c_str());
        outcome.message = neutral(imgresize_context_error(context), place);
        // bytes stay empty when the call wrote no file.
        if (fs::is_regular_file(output, ignored))
            outcome.bytes = read_bytes(output);
        return outcome;
    };
}

// The record is kept as bytes, and result is 1 when it is non-empty, so both the record and its
// presence are compared.
Call memory_info(const Bytes *input)
{
    return [input](imgresize_context *context, const Place &place) {
        Outcome outcome;
        const std::string record = imgresize_info_memory(context, input->data(), input->size());
        outcome.result = !record.empty();
        outcome.bytes.assign(record.begin(), record.end());
        outcome.message = neutral(imgresize_context_error(context), place);
        return outcome;
    };
}

Call file_info(std::string input)
{
    return [input](imgresize_context *context, const Place &place) {
        Outcome outcome;
        const std::string record = imgresize_info_file(context, input.c_str());
        outcome.result = !record.empty();
        outcome.bytes.assign(record.begin(), record.end());
        outcome.message = neutral(imgresize_context_error(context), place);
        return outcome;
    };
}

// The whole output folder is removed first, so each run starts from a missing directory. Outputs
// are appended in a fixed name order, a.png then b.jpg, so the comparison does not depend on
// listing order.
Call directory_batch(std::string input_dir, Settings settings)
{
    return [input_dir, settings](imgresize_context *context, const Place &place) {
        apply(context, settings);
        const fs::path output = place.dir / "batch";
        std::error_code ignored;
        fs::remove_all(output, ignored);
        Outcome outcome;
        outcome.result = imgresize_batch_directory(context, input_dir.c_str(),
                                                   output.u8string().c_str());
        outcome.message = neutral(imgresize_context_error(context), place);
        for (const char *name : {"a.png", "b.jpg"})
            if (fs::exists(output / name)) {
                const Bytes bytes = read_bytes(output / name);
                outcome.bytes.insert(outcome.bytes.end(), bytes.begin(), bytes.end());
            }
        return outcome;
    };
}

class Threads : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Inputs, shared by every thread; read only.
        fs::create_directories(dir_ / "in");
        const fs::path in = dir_ / "in";
        write_jpeg(in / "photo.jpg", make_noise(480, 320, 3, 1), 90);
        write_png(in / "rgba.png", make_noise(96, 64, 4, 2));
        write_png(in / "grey.png", make_noise(41, 29, 1, 3));
        write_bmp(in / "rgb.bmp", make_noise(40, 30, 3, 4));
        write_jpeg(in / "small.jpg", make_noise(90, 60, 3, 5), 90);
        const Bytes profile = photo::icc_profile(2000, "RGB ");
        const auto parts = photo::jpeg_icc_payloads(profile, 1);
        // oriented.jpg is small.jpg with two segments inserted: an APP1 holding an Exif block and
        // an APP2 holding the first part of a generated profile.
        write_bytes(in / "oriented.jpg",
                    photo::with_jpeg_segments(
                        read_bytes(in / "small.jpg"),
                        {{0xE1, photo::jpeg_exif_payload(photo::exif_block(8, false))},
                         {0xE2, parts[0]}}));
        fs::create_directories(dir_ / "batch-in");
        // batch-in holds exactly these two copies, under the names directory_batch later reads
        // from its output.
        fs::copy_file(in / "rgba.png", dir_ / "batch-in" / "a.png");
        fs::copy_file(in / "small.jpg", dir_ / "batch-in" / "b.jpg");

        // The order here fixes the indices jobs() uses: photo 0, rgba 1, grey 2, bmp 3, oriented
        // 4.
        for (const char *name : {"photo.jpg", "rgba.png", "grey.png", "rgb.bmp", "oriented.jpg"})
            inputs_.push_back(read_bytes(in / name));
        // Each hostile fixture is kept twice: as bytes for the memory jobs and as a file with its
        // own extension for the file jobs.
        for (const HostileFixture &fixture : hostile_fixtures()) {
            hostile_.push_back(fixture.bytes);
            const fs::path file = in / (std::string(fixture.name) + fixture.extension);
            write_bytes(file, fixture.bytes);
            hostile_files_.push_back(file.u8string());
        }
    }

    // The pointers taken here stay valid because inputs_ and hostile_ are not changed after SetUp.
    std::vector<Job> jobs() const
    {
        // The trailing slash lets file names be appended directly.
        const std::string in = (dir_ / "in").u8string() + "/";
        const Bytes *photo = &inputs_[0], *rgba = &inputs_[1], *grey = &inputs_[2],
                    *bmp = &inputs_[3], *oriented = &inputs_[4];
        // The test checks its references by position (0, 15, 16 and 18), so a job inserted before
        // those shifts them.
        std::vector<Job> jobs = {
            {"photo fit to png", memory_resize(photo, {IMGRESIZE_RULE_FIT, 120, 120})},
            {"photo fit to jpeg q60", memory_resize(photo, {IMGRESIZE_RULE_FIT, 150, 100, 2, 60, "jpeg"})},
            {"photo lanczos percent", memory_resize(photo, {IMGRESIZE_RULE_PERCENT, 20, 0, 3})},
            {"rgba thumbnail tga", memory_resize(rgba, {IMGRESIZE_RULE_THUMBNAIL, 40, 0, 1, 85, "tga"})},
            {"rgba enlarged", memory_resize(rgba, {IMGRESIZE_RULE_EXACT, 150, 90, 0})},
            {"grey bmp", memory_resize(grey, {IMGRESIZE_RULE_PERCENT, 70, 0, 2, 85, "bmp"})},
            {"bmp to jpeg", memory_resize(bmp, {IMGRESIZE_RULE_EXACT, 31, 17, 3, 95, "jpg"})},
            {"oriented with profile", memory_resize(oriented, {IMGRESIZE_RULE_FIT, 30, 30, 2, 85, "jpeg"})},
            {"photo info", memory_info(photo)},
            {"oriented info", memory_info(oriented)},
            {"photo file fit", file_resize(in + "photo.jpg", "fit.png", {IMGRESIZE_RULE_FIT, 100, 100})},
            {"rgba file jpeg", file_resize(in + "rgba.png", "rgba.jpg", {IMGRESIZE_RULE_THUMBNAIL, 48, 0})},
            {"oriented file", file_resize(in + "oriented.jpg", "oriented.png", {IMGRESIZE_RULE_PERCENT, 50, 0})},
            {"file info", file_info(in + "rgb.bmp")},
            {"batch", directory_batch((dir_ / "batch-in").u8string(), {IMGRESIZE_RULE_FIT, 30, 30, 1, 70})},
            {"write into a missing directory", file_resize(in + "grey.png", "missing/out.png", {IMGRESIZE_RULE_FIT, 10, 10})},
            {"write over a directory", file_resize(in + "grey.png", "a-directory", {IMGRESIZE_RULE_EXACT, 10, 10, 2, 85, "bmp"})},
            {"missing input", file_resize(in + "none.png", "none.png", {IMGRESIZE_RULE_FIT, 10, 10})},
            {"thumbnail size 0", memory_resize(grey, {IMGRESIZE_RULE_THUMBNAIL, 0, 0})},
            {"exact 0x5", file_resize(in + "grey.png", "bad.png", {IMGRESIZE_RULE_EXACT, 0, 5})},
            {"target too large", memory_resize(grey, {IMGRESIZE_RULE_EXACT, 100000, 100000})},
        };
        // Two jobs per hostile fixture follow the 21 fixed ones, so the list grows with the
        // fixture count.
        for (size_t i = 0; i < hostile_.size(); ++i) {
            jobs.push_back({"hostile in memory " + std::to_string(i),
                            memory_resize(&hostile_[i], {IMGRESIZE_RULE_FIT, 20, 20})});
            jobs.push_back({"hostile file " + std::to_string(i),
                            file_resize(hostile_files_[i], "hostile.png", {IMGRESIZE_RULE_EXACT, 9, 9})});
        }
        return jobs;
    }

    std::vector<Bytes> inputs_, hostile_;
    std::vector<std::string> hostile_files_;
};

TEST_F(Threads, EightThreadsOfMixedWorkGiveWhatEachCallGivesAlone)
{
    const int thread_count = 8, rounds = 2;
    const std::vector<Job> work = jobs();
    std::vector<Place> places;
    for (int t = 0; t < thread_count; ++t) {
        // Each thread writes only under its own place, where "a-directory" already exists as a
        // directory for the job that writes over one.
        places.push_back({dir_ / ("thread-" + std::to_string(t))});
        fs::create_directories(places.back().dir / "a-directory");
    }

    // Each call alone, in each thread's place, one after another.
    std::vector<std::vector<Outcome>> alone(thread_count);
    // References are made one thread's place at a time, with a fresh context per place and the
    // jobs in list order.
    for (int t = 0; t < thread_count; ++t) {
        imgresize_context *context = imgresize_context_new();
        ASSERT_NE(nullptr, context);
        for (const Job &job : work)
            alone[t].push_back(job.call(context, places[t]));
        imgresize_context_free(context);
    }
    // The references themselves: the photographs were written, the hostile
    // files refused, each failure has its message.
    EXPECT_EQ(1, alone[0][0].result);
    EXPECT_EQ("Failed to write PNG output: " +
                  neutral((places[0].dir / fs::u8path("missing/out.png")).u8string(), places[0]),
              alone[0][15].message);
    EXPECT_EQ(0, alone[0][16].result);
    EXPECT_EQ("Invalid thumbnail size: 0 (must be > 0)", alone[0][18].message);

    // All at once: every thread runs the whole mix in an order of its own,
    // on one context, round after round.
    std::vector<std::vector<std::string>> mismatches(thread_count);
    // Each thread makes, uses and frees its own context, so the contexts are never shared between
    // threads.
    run_in_parallel(thread_count, [&](int t) {
        imgresize_context *context = imgresize_context_new();
        for (int round = 0; round < rounds; ++round)
            for (size_t i = 0; i < work.size(); ++i) {
                // Keeps the threads on different jobs at the same moment. In round 0, thread 0
                // starts with jobs 0 and 7, thread 1 with 5 and 12, and thread 2 with 10 and 17;
                // the round term shifts every order by one in the next round.
                const size_t j = (i * 7 + static_cast<size_t>(t) * 5 + round) % work.size();
                const Outcome outcome = work[j].call(context, places[t]);
                // Mismatches go into the thread's own vector, so no two threads write the same
                // one. They are reported only after run_in_parallel has joined every thread.
                if (!(outcome == alone[t][j]))
                    mismatches[t].push_back(work[j].name + ": gave " +
                                            std::to_string(outcome.result) + " '" +
                                            outcome.message + "', alone " +
                                            std::to_string(alone[t][j].result) + " '" +
                                            alone[t][j].message + "'");
            }
        imgresize_context_free(context);
    });
    // Each mismatch is reported with its thread, job name, and both results and messages.
    for (int t = 0; t < thread_count; ++t)
        for (const std::string &mismatch : mismatches[t])
            ADD_FAILURE() << "thread " << t << ": " << mismatch;
}

} // namespace
