// The one place where the tests compile stb: the decoder to check what the
// library wrote, the encoder to make fixtures. Both stay static to this file,
// so they can never be confused with the library's own copies.
#include "test_support.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include <pthread.h>
#  include <sched.h>
#endif

#if defined(__GNUC__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#  pragma GCC diagnostic ignored "-Wunused-function"
#  pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#if defined(__GNUC__)
#  pragma GCC diagnostic pop
#endif

#include "imgresize.h"

namespace imgtest {

// Each sample comes from one 32-bit state advanced by a linear congruential step, of which only
// the top byte is kept. The same seed and size always give the same pixels, so files made in
// separate runs can be compared.
Image make_noise(int width, int height, int channels, unsigned seed)
{
    Image image{width, height, channels, {}};
    // The cast to size_t comes before the multiplication, so a size such as 50000 x 50000 x 3 does
    // not overflow int arithmetic.
    image.pixels.resize(static_cast<size_t>(width) * height * channels);
    // The seed is scrambled once before the first step, so nearby seeds start far apart; seed 0
    // still gives state 12345 and real noise.
    uint32_t state = seed * 2654435761u + 12345u;
    for (auto &sample : image.pixels) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<unsigned char>(state >> 24);
    }
    return image;
}

Image make_uniform(int width, int height, int channels, unsigned char value)
{
    Image image{width, height, channels, {}};
    image.pixels.assign(static_cast<size_t>(width) * height * channels, value);
    return image;
}

// Rows are packed with a stride of width * channels bytes. A failed write makes ASSERT_NE return
// from this helper only, so the calling test carries on unless it checks for a fatal failure.
void write_png(const fs::path &path, const Image &image)
{
    ASSERT_NE(0, stbi_write_png(narrow(path).c_str(), image.width, image.height, image.channels,
                                image.pixels.data(), image.width * image.channels))
        << path;
}

void write_jpeg(const fs::path &path, const Image &image, int quality)
{
    ASSERT_NE(0, stbi_write_jpg(narrow(path).c_str(), image.width, image.height, image.channels,
                                image.pixels.data(), quality))
        << path;
}

void write_bmp(const fs::path &path, const Image &image)
{
    ASSERT_NE(0, stbi_write_bmp(narrow(path).c_str(), image.width, image.height, image.channels,
                                image.pixels.data()))
        << path;
}

void write_tga(const fs::path &path, const Image &image)
{
    ASSERT_NE(0, stbi_write_tga(narrow(path).c_str(), image.width, image.height, image.channels,
                                image.pixels.data()))
        << path;
}

// Assembles the file byte by byte: header, logical screen descriptor, palette, one image
// descriptor and LZW data. put16 writes every 16-bit field low byte first.
std::vector<unsigned char> make_gif(int width, int height)
{
    std::vector<unsigned char> gif = {'G', 'I', 'F', '8', '9', 'a'};
    auto put16 = [&gif](int value) {
        gif.push_back(static_cast<unsigned char>(value & 0xFF));
        gif.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
    };
    put16(width);
    put16(height);
    // The low three bits are 0, and a global table holds 2^(bits+1) entries, hence 2.
    gif.push_back(0x80); // global colour table of 2 entries
    gif.push_back(0);    // background colour
    gif.push_back(0);    // aspect ratio
    // Palette entry 0 is black and entry 1 is white.
    for (unsigned char colour : {0, 0, 0, 255, 255, 255})
        gif.push_back(colour);
    gif.push_back(0x2C); // image descriptor
    put16(0);
    put16(0);
    put16(width);
    put16(height);
    // Packed field 0 means no local colour table and no interlacing, so the frame uses the global
    // palette.
    gif.push_back(0);
    // LZW with a minimum code size of 2: clear is 4, end is 5, codes are 3
    // bits wide. A clear before every pixel keeps the table from growing.
    gif.push_back(2);
    std::vector<unsigned char> data;
    uint32_t bits = 0;
    int bit_count = 0;
    // Appends a 3-bit code above the bits already pending and flushes whole bytes low end first,
    // the bit order of GIF's LZW stream. At most 10 bits are ever pending.
    auto emit = [&](uint32_t code) {
        bits |= code << bit_count;
        bit_count += 3;
        while (bit_count >= 8) {
            data.push_back(static_cast<unsigned char>(bits & 0xFF));
            bits >>= 8;
            bit_count -= 8;
        }
    };
    // Two codes go out per pixel. For a 2 x 2 image that is 8 codes plus the end code, 27 bits:
    // three full bytes here and the last 3 bits padded below.
    for (long i = 0; i < static_cast<long>(width) * height; ++i) {
        emit(4);
        emit(0);
    }
    emit(5);
    if (bit_count > 0)
        data.push_back(static_cast<unsigned char>(bits & 0xFF));
    // The data is split into sub-blocks of at most 255 bytes, each led by its length; 600 bytes
    // would become blocks of 255, 255 and 90.
    for (size_t offset = 0; offset < data.size(); offset += 255) {
        const size_t block = std::min<size_t>(255, data.size() - offset);
        gif.push_back(static_cast<unsigned char>(block));
        gif.insert(gif.end(), data.begin() + static_cast<long>(offset),
                   data.begin() + static_cast<long>(offset + block));
    }
    gif.push_back(0);    // end of the frame's data
    gif.push_back(0x3B); // trailer
    return gif;
}

// Truncates any existing file. The second check, after close, catches errors that only appear when
// buffered bytes are flushed.
void write_bytes(const fs::path &path, const std::vector<unsigned char> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out.good()) << path;
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    ASSERT_TRUE(out.good()) << path;
}

void write_text(const fs::path &path, const std::string &text)
{
    write_bytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// A missing or unreadable file gives an empty vector, because the failed stream makes the iterator
// start at its end. format_by_magic counts on that to report "empty".
std::vector<unsigned char> read_bytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Desired channel count 0 keeps the file's own. On failure, image is left as it was; on success,
// stb's buffer is copied out and then freed.
bool load_image(const fs::path &path, Image &image)
{
    int width = 0, height = 0, channels = 0;
    unsigned char *pixels = stbi_load(narrow(path).c_str(), &width, &height, &channels, 0);
    if (pixels == nullptr)
        return false;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * channels);
    stbi_image_free(pixels);
    return true;
}

// stbi_info parses only the header, so this reports what the file stores without decoding pixels.
int stored_channels(const fs::path &path)
{
    int width = 0, height = 0, channels = 0;
    return stbi_info(narrow(path).c_str(), &width, &height, &channels) ? channels : 0;
}

// The stream must start with a zlib header, not raw deflate. The inflated buffer is copied out,
// then released with stbi_image_free.
bool zlib_inflate(const std::vector<unsigned char> &stream, std::vector<unsigned char> &out)
{
    int length = 0;
    char *inflated = stbi_zlib_decode_malloc(reinterpret_cast<const char *>(stream.data()),
                                             static_cast<int>(stream.size()), &length);
    if (inflated == nullptr)
        return false;
    out.assign(inflated, inflated + length);
    stbi_image_free(inflated);
    return true;
}

// The signatures are tried in this order and the first match wins. A file shorter than a prefix
// simply fails that test, and files under 18 bytes with no known signature end as "other".
std::string format_by_magic(const fs::path &path)
{
    const std::vector<unsigned char> bytes = read_bytes(path);
    if (bytes.empty())
        return "empty";
    auto starts_with = [&bytes](std::initializer_list<unsigned char> prefix) {
        return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
    };
    if (starts_with({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
        return "png";
    if (starts_with({0xFF, 0xD8, 0xFF}))
        return "jpeg";
    if (starts_with({'B', 'M'}))
        return "bmp";
    if (starts_with({'G', 'I', 'F', '8'}))
        return "gif";
    // TGA has no signature: an 18-byte header with no colour map and a true
    // colour or grey image type, plain or run-length encoded.
    if (bytes.size() >= 18 && bytes[1] == 0 &&
        (bytes[2] == 2 || bytes[2] == 3 || bytes[2] == 10 || bytes[2] == 11))
        return "tga";
    return "other";
}

namespace {

// State shared by all threads of one run. work points at run_in_parallel's argument, which stays
// alive because that function joins every thread before returning; waiting counts threads not yet
// at the start line.
struct ParallelRun {
    const std::function<void(int)> *work;
    std::atomic<int> waiting;
};

// One argument per thread. These sit in a vector sized before any thread starts and never resized,
// so the pointers handed to the threads stay valid.
struct ParallelThread {
    ParallelRun *run;
    int index;
};

void run_parallel_thread(ParallelThread *thread)
{
    // A spinning start line: every thread is running before any starts work.
    thread->run->waiting.fetch_sub(1);
    // Yielding lets threads that have not reached the line yet get a processor when there are
    // fewer cores than threads.
    while (thread->run->waiting.load() > 0) {
#ifdef _WIN32
        SwitchToThread();
#else
        sched_yield();
#endif
    }
    (*thread->run->work)(thread->index);
}

} // namespace

void run_in_parallel(int count, const std::function<void(int)> &work)
{
    // waiting starts at count, so it reaches 0 only after every thread has decremented it; count 0
    // starts no thread and returns at once.
    ParallelRun run{&work, {count}};
    std::vector<ParallelThread> threads(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        threads[static_cast<size_t>(i)] = {&run, i};
#ifdef _WIN32
    std::vector<HANDLE> handles;
    for (ParallelThread &thread : threads) {
        // The capture-less lambda converts to the plain function pointer CreateThread takes, and
        // its argument is this thread's element of threads.
        HANDLE handle = CreateThread(
            nullptr, 0,
            [](void *argument) -> DWORD {
                run_parallel_thread(static_cast<ParallelThread *>(argument));
                return 0;
            },
            &thread, 0, nullptr);
        ASSERT_NE(nullptr, handle);
        handles.push_back(handle);
    }
    // Every thread is waited for and its handle closed before run, threads and work go out of
    // scope.
    for (HANDLE handle : handles) {
        WaitForSingleObject(handle, INFINITE);
        CloseHandle(handle);
    }
#else
    std::vector<pthread_t> handles;
    for (ParallelThread &thread : threads) {
        pthread_t handle;
        ASSERT_EQ(0, pthread_create(
                         &handle, nullptr,
                         [](void *argument) -> void * {
                             run_parallel_thread(static_cast<ParallelThread *>(argument));
                             return nullptr;
                         },
                         &thread));
        handles.push_back(handle);
    }
    // Joining every thread keeps run and threads alive as long as any thread reads them.
    for (pthread_t handle : handles)
        pthread_join(handle, nullptr);
#endif
}

// Builds a directory name unique per test and per run: the test's name with non-alphanumerics
// turned into underscores, cut to 80 characters, then a random number, the clock's low six digits
// and a per-process counter. Parallel or repeated runs therefore do not collide.
void TempDirTest::SetUp()
{
    static std::atomic<unsigned> counter{0};
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    std::random_device random;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    dir_ = fs::temp_directory_path() /
           ("imgresize-" + name.substr(0, 80) + "-" + std::to_string(random()) + "-" +
            std::to_string(stamp % 1000000) + "-" + std::to_string(counter++));
    fs::create_directories(dir_);
    // The library is initialised only after the directory exists.
    imgresize_init();
}

// Library cleanup comes first. Then owner permissions are added to every entry reached, so that
// remove_all can delete entries a test made read-only.
void TempDirTest::TearDown()
{
    imgresize_cleanup();
    std::error_code error;
    // Read-only files cannot be removed on Windows.
    for (auto it = fs::recursive_directory_iterator(dir_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Never through a link: some tests point links at device files.
        std::error_code ignored;
        if (!it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    // The error_code forms never throw. An error ends the walk or the removal early, and whatever
    // is left behind never fails the test.
    fs::remove_all(dir_, error);
}

} // namespace imgtest
