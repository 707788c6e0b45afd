/* imgresize_bench_threads: the reentrant family under load, in one process.
 *
 *   imgresize_bench_threads scaling DIR ROUNDS [THREADS]
 *       every JPEG of DIR (read into memory first) fitted into 800x800 as a
 *       JPEG through imgresize_resize_memory, by one thread and by THREADS
 *       threads (default 2) taking files from a shared counter, each with a
 *       context of its own; the two alternate round by round. Prints each
 *       round's seconds and the median speed-up.
 *   imgresize_bench_threads memory-vs-file DIR ROUNDS OUT_DIR
 *       the same reduction of each file, one call at a time, through
 *       imgresize_resize_memory (bytes in, bytes out) and through
 *       imgresize_resize_file (file in, file out into OUT_DIR), alternating;
 *       prints the median milliseconds a call of each.
 *   imgresize_bench_threads burst DIR THREADS
 *       THREADS calls at once, one file each: run it under imgresize_measure
 *       for the peak memory of that many concurrent calls. Prints the peak
 *       resident memory before the calls (inputs read, nothing decoded) and
 *       after them, in KiB.
 */
#include "imgresize.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace fs = std::filesystem;

using Bytes = std::vector<unsigned char>;

static double now_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

static std::vector<fs::path> jpegs(const fs::path &directory)
{
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(directory))
        if (entry.path().extension() == ".jpg")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

static Bytes read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

static imgresize_context *fit_context()
{
    imgresize_context *context = imgresize_context_new();
    imgresize_context_set_target(context, IMGRESIZE_RULE_FIT, 800, 800);
    imgresize_context_set_format(context, "jpeg");
    return context;
}

static bool resize_in_memory(imgresize_context *context, const Bytes &input)
{
    unsigned char *output = nullptr;
    size_t size = 0;
    const int ok = imgresize_resize_memory(context, input.data(), input.size(), &output, &size);
    imgresize_free(output);
    if (!ok)
        fprintf(stderr, "imgresize_bench_threads: %s\n", imgresize_context_error(context));
    return ok != 0;
}

/* Every input once, by `threads` threads; returns the seconds it took. */
static double run_threads(const std::vector<Bytes> &inputs, int threads)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const double start = now_seconds();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            imgresize_context *context = fit_context();
            for (size_t i; (i = next.fetch_add(1)) < inputs.size();)
                if (!resize_in_memory(context, inputs[i]))
                    failed = true;
            imgresize_context_free(context);
        });
    for (std::thread &worker : workers)
        worker.join();
    if (failed)
        exit(1);
    return now_seconds() - start;
}

static int scaling(const fs::path &directory, int rounds, int threads)
{
    std::vector<Bytes> inputs;
    for (const fs::path &file : jpegs(directory))
        inputs.push_back(read_file(file));
    run_threads(inputs, threads); /* warm-up */
    std::vector<double> one, many, speed_ups;
    printf("| round | 1 thread s | %d threads s | speed-up |\n|---:|---:|---:|---:|\n", threads);
    for (int round = 0; round < rounds; ++round) {
        double single, parallel;
        if (round % 2 == 0) {
            single = run_threads(inputs, 1);
            parallel = run_threads(inputs, threads);
        } else {
            parallel = run_threads(inputs, threads);
            single = run_threads(inputs, 1);
        }
        one.push_back(single);
        many.push_back(parallel);
        speed_ups.push_back(single / parallel);
        printf("| %d | %.3f | %.3f | %.3f |\n", round + 1, single, parallel, single / parallel);
    }
    printf("\n%zu files; medians: 1 thread %.3f s, %d threads %.3f s; median speed-up %.3f "
           "(lowest %.3f, highest %.3f)\n",
           inputs.size(), median(one), threads, median(many), median(speed_ups),
           *std::min_element(speed_ups.begin(), speed_ups.end()),
           *std::max_element(speed_ups.begin(), speed_ups.end()));
    return 0;
}

static int memory_vs_file(const fs::path &directory, int rounds, const fs::path &out)
{
    fs::create_directories(out);
    const std::vector<fs::path> files = jpegs(directory);
    std::vector<Bytes> inputs;
    for (const fs::path &file : files)
        inputs.push_back(read_file(file));
    imgresize_context *context = fit_context();
    std::vector<double> memory, file, ratios;
    for (int round = 0; round <= rounds; ++round)
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string output = (out / files[i].filename()).string();
            double times[2];
            for (int k = 0; k < 2; ++k) {
                const int which = (k + (int)i + round) % 2; /* alternating order */
                const double start = now_seconds();
                bool ok;
                if (which == 0)
                    ok = resize_in_memory(context, inputs[i]);
                else
                    ok = imgresize_resize_file(context, files[i].string().c_str(),
                                               output.c_str()) != 0;
                times[which] = now_seconds() - start;
                if (!ok)
                    return 1;
            }
            if (round == 0) /* warm-up */
                continue;
            memory.push_back(times[0] * 1000);
            file.push_back(times[1] * 1000);
            ratios.push_back(times[0] / times[1]);
        }
    imgresize_context_free(context);
    printf("%zu calls each: memory %.2f ms, file %.2f ms a call (medians); memory / file %.3f "
           "(median of pairs)\n",
           memory.size(), median(memory), median(file), median(ratios));
    return 0;
}

static long peak_kib()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

static int burst(const fs::path &directory, int threads)
{
    const std::vector<fs::path> files = jpegs(directory);
    std::vector<Bytes> inputs;
    for (int t = 0; t < threads; ++t)
        inputs.push_back(read_file(files[(size_t)t % files.size()]));
    const long before = peak_kib();
    std::atomic<int> waiting{threads};
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            imgresize_context *context = fit_context();
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            if (!resize_in_memory(context, inputs[(size_t)t]))
                failed = true;
            imgresize_context_free(context);
        });
    for (std::thread &worker : workers)
        worker.join();
    printf("%d concurrent calls: peak %ld KiB before, %ld KiB after\n", threads, before,
           peak_kib());
    return failed ? 1 : 0;
}

int main(int argc, char **argv)
{
    if (argc >= 4 && strcmp(argv[1], "scaling") == 0)
        return scaling(argv[2], atoi(argv[3]), argc >= 5 ? atoi(argv[4]) : 2);
    if (argc >= 5 && strcmp(argv[1], "memory-vs-file") == 0)
        return memory_vs_file(argv[2], atoi(argv[3]), argv[4]);
    if (argc >= 4 && strcmp(argv[1], "burst") == 0)
        return burst(argv[2], atoi(argv[3]));
    fprintf(stderr, "usage: imgresize_bench_threads scaling DIR ROUNDS [THREADS]\n"
                    "       imgresize_bench_threads memory-vs-file DIR ROUNDS OUT_DIR\n"
                    "       imgresize_bench_threads burst DIR THREADS\n");
    return 2;
}
