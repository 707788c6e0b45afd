// How an output file reaches its path: an existing file is replaced only by
// the complete new file, so a write that fails (a full disk, a quota, a
// file-size limit) leaves it as it was and leaves nothing beside it. Links,
// devices and FIFOs at the output path, the permissions of the new file, and
// files the caller may not write keep the behaviour of writing through the
// path.
#include "imgresize.h"
#include "test_support.h"

#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <cerrno>
#  include <csignal>
#  include <fcntl.h>
#  include <grp.h>
#  include <sys/resource.h>
#  include <sys/stat.h>
#  include <sys/sysmacros.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

namespace {

using namespace imgtest;

// Every entry below `directory` (files, links, directories) with what it
// holds: a file's bytes, a link's target text, "<dir>" or "<other>". A
// changed byte, a link replaced by a file and a stray file all show here.
std::map<std::string, std::string> snapshot(const fs::path &directory)
{
    std::map<std::string, std::string> entries;
    for (const auto &entry : fs::recursive_directory_iterator(directory)) {
        const std::string name = entry.path().lexically_relative(directory).generic_string();
        if (entry.is_symlink())
            entries[name] = "<link to " + fs::read_symlink(entry.path()).generic_string() + ">";
        else if (entry.is_directory())
            entries[name] = "<dir>";
        else if (entry.is_regular_file()) {
            const auto bytes = read_bytes(entry.path());
            entries[name] = std::string(bytes.begin(), bytes.end());
        } else
            entries[name] = "<other>";
    }
    return entries;
}

// The names in a snapshot, for readable failure output.
std::set<std::string> names(const std::map<std::string, std::string> &entries)
{
    std::set<std::string> result;
    for (const auto &entry : entries)
        result.insert(entry.first);
    return result;
}

// The output formats with the text of their write failure before the path
// and after it. ".webp" stands for any other extension (PNG data).
struct OutputFormat {
    const char *extension;
    const char *before_path;
    const char *after_path;
};

const OutputFormat kFormats[] = {
    {".png", "Failed to write PNG output: ", ""},
    {".jpg", "Failed to write JPEG output (quality 85): ", ""},
    {".bmp", "Failed to write BMP output: ", ""},
    {".tga", "Failed to write TGA output: ", ""},
    {".webp", "Failed to write output image '", "' with format fallback"},
};

// Writes `image` at `file` in the format its extension names (PNG for
// ".webp": the decoder goes by content).
void write_as(const fs::path &file, const Image &image)
{
    const std::string extension = file.extension().string();
    if (extension == ".jpg")
        write_jpeg(file, image);
    else if (extension == ".bmp")
        write_bmp(file, image);
    else if (extension == ".tga")
        write_tga(file, image);
    else
        write_png(file, image);
}

// The four single-file operations, each asked for a 240x180 result from a
// 240x180 source.
struct Operation {
    const char *name;
    std::function<int(const char *, const char *)> run;
};

const Operation kOperations[] = {
    {"exact", [](const char *in, const char *out) { return imgresize_exact(in, out, 240, 180); }},
    {"fit", [](const char *in, const char *out) { return imgresize_fit(in, out, 240, 240); }},
    {"percent", [](const char *in, const char *out) { return imgresize_percent(in, out, 100); }},
    {"thumbnail", [](const char *in, const char *out) { return imgresize_thumbnail(in, out, 240); }},
};

class OutputFile : public TempDirTest {};

TEST_F(OutputFile, AnExistingFileIsReplacedByTheCompleteNewImage)
{
    // Larger old files: a new file written over them in place would keep
    // their tail if it were not cut.
    const std::string source = path("source.png");
    write_png(source, make_noise(24, 18, 3));
    for (const auto &format : kFormats) {
        SCOPED_TRACE(format.extension);
        const std::string same = path(std::string("same") + format.extension);
        const std::string other = path(std::string("other") + format.extension);
        write_as(same, make_noise(48, 36, 3, 7));
        write_as(other, make_noise(96, 72, 3, 8));

        EXPECT_EQ(1, imgresize_exact(same.c_str(), same.c_str(), 12, 9));
        EXPECT_EQ(1, imgresize_exact(source.c_str(), other.c_str(), 12, 9));
        for (const std::string &file : {same, other}) {
            Image written;
            ASSERT_TRUE(load_image(file, written)) << file;
            EXPECT_EQ(12, written.width);
            EXPECT_EQ(9, written.height);
        }
        // Nothing of the much larger old file is left after the new image.
        EXPECT_LT(fs::file_size(other), 12u * 9u * 4u + 1024u);
    }
    std::set<std::string> expected = {"source.png"};
    for (const auto &format : kFormats) {
        expected.insert(std::string("same") + format.extension);
        expected.insert(std::string("other") + format.extension);
    }
    EXPECT_EQ(expected, names(snapshot(dir_)));
}

#ifndef _WIN32
// Runs `operation` with the process's file-size limit lowered to `bytes` and
// SIGXFSZ ignored, so that a write beyond the limit fails with EFBIG, as a
// write to a full disk fails with ENOSPC. Both are restored before it
// returns the operation's result.
int with_file_size_limit(rlim_t bytes, const std::function<int()> &operation)
{
    struct rlimit saved;
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0) {
        ADD_FAILURE() << "getrlimit: " << strerror(errno);
        return -1;
    }
    struct rlimit limited = saved;
    limited.rlim_cur = bytes;
    void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0) {
        signal(SIGXFSZ, saved_handler);
        ADD_FAILURE() << "setrlimit: " << strerror(errno);
        return -1;
    }
    const int result = operation();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, saved_handler);
    return result;
}

// 16 KiB: every output below (240x180 noise, 40 KiB and more in each format)
// fails part-way, after the first buffers have reached the file.
constexpr rlim_t kLimit = 16384;
#endif

TEST_F(OutputFile, AFailedWriteLeavesEveryFileAsItWasAndNothingBeside)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs a file-size limit (setrlimit)";
#else
    const Image noise = make_noise(240, 180, 3);
    const std::string source = path("source.png");
    write_png(source, noise);
    for (const auto &format : kFormats) {
        // The output is the input; another existing file; a new path.
        const std::string photo = path(std::string("photo") + format.extension);
        const std::string existing = path(std::string("existing") + format.extension);
        const std::string fresh = path(std::string("new") + format.extension);
        write_as(photo, noise);
        write_as(existing, make_noise(20, 10, 3, 5));
        const struct {
            const std::string &input;
            const std::string &output;
        } targets[] = {{photo, photo}, {source, existing}, {source, fresh}};

        for (const auto &operation : kOperations) {
            for (const auto &target : targets) {
                SCOPED_TRACE(std::string(operation.name) + " " + target.input + " -> " +
                             target.output);
                const auto before = snapshot(dir_);
                const int result = with_file_size_limit(kLimit, [&] {
                    return operation.run(target.input.c_str(), target.output.c_str());
                });
                EXPECT_EQ(0, result);
                EXPECT_EQ(format.before_path + target.output + format.after_path,
                          imgresize_last_error());
                const auto after = snapshot(dir_);
                EXPECT_EQ(names(before), names(after));
                EXPECT_TRUE(before == after) << "a file changed";
            }
        }
        // Without the limit the same call goes through: the limit was the
        // only obstacle.
        EXPECT_EQ(1, imgresize_exact(photo.c_str(), photo.c_str(), 240, 180));
    }
#endif
}

TEST_F(OutputFile, ABatchInPlaceOnAFullDiskLosesNoOriginal)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs a file-size limit (setrlimit)";
#else
    // Four photographs whose results do not fit under the limit, and one flat
    // image whose result (a single colour, a few KiB as PNG) does.
    const fs::path photos = dir_ / "photos";
    fs::create_directory(photos);
    unsigned seed = 1;
    for (const char *name : {"a.png", "b.jpg", "c.bmp", "d.tga"})
        write_as(photos / name, make_noise(240, 180, 3, seed++));
    write_png(photos / "flat.png", make_uniform(30, 20, 3, 90));

    const auto before = snapshot(photos);
    const std::string directory = narrow(photos);
    const int written = with_file_size_limit(kLimit, [&] {
        return imgresize_batch(directory.c_str(), directory.c_str(), 300, 300);
    });
    EXPECT_EQ(1, written);

    auto after = snapshot(photos);
    EXPECT_EQ(names(before), names(after));
    Image flat;
    ASSERT_TRUE(load_image(photos / "flat.png", flat));
    EXPECT_EQ(300, flat.width);
    EXPECT_EQ(200, flat.height);
    after.erase("flat.png");
    auto unchanged = before;
    unchanged.erase("flat.png");
    EXPECT_TRUE(unchanged == after) << "an original changed";
#endif
}

#ifndef _WIN32

TEST_F(OutputFile, ALinkStaysALinkAndTheFileItLeadsToGetsTheImage)
{
    const std::string input = path("in.png");
    write_png(input, make_noise(240, 180, 3));
    fs::create_directory(dir_ / "sub");
    const std::string absolute_target = narrow(dir_ / "sub" / "target.png");
    const struct {
        const char *name;
        std::vector<std::pair<std::string, std::string>> links; // link, its text
        const char *target; // relative to the test directory
        bool target_exists;
    } cases[] = {
        {"beside the link", {{"link.png", "target.png"}}, "target.png", true},
        {"into a subdirectory", {{"link.png", "sub/target.png"}}, "sub/target.png", true},
        {"absolute", {{"link.png", absolute_target}}, "sub/target.png", true},
        {"a chain of two",
         {{"link.png", "sub/hop.png"}, {"sub/hop.png", "target.png"}},
         "sub/target.png",
         true},
        {"to a file still to be made", {{"link.png", "sub/new.png"}}, "sub/new.png", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &link : c.links)
            fs::create_symlink(link.second, dir_ / link.first);
        const fs::path target = dir_ / c.target;
        if (c.target_exists)
            write_png(target, make_noise(3, 3, 3));
        const std::string output = path("link.png");

        // A failed write leaves the links and the target as they were.
        const auto before = snapshot(dir_);
        EXPECT_EQ(0, with_file_size_limit(kLimit, [&] {
                      return imgresize_exact(input.c_str(), output.c_str(), 240, 180);
                  }));
        EXPECT_TRUE(before == snapshot(dir_)) << "a file or link changed";

        EXPECT_EQ(1, imgresize_exact(input.c_str(), output.c_str(), 5, 4));
        for (const auto &link : c.links) {
            ASSERT_TRUE(fs::is_symlink(dir_ / link.first)) << link.first;
            EXPECT_EQ(link.second, fs::read_symlink(dir_ / link.first).string());
        }
        Image written;
        ASSERT_TRUE(load_image(target, written));
        EXPECT_EQ(5, written.width);
        EXPECT_EQ(4, written.height);

        // Nothing but the links, the input, the target and the directory.
        std::set<std::string> expected = {"in.png", "sub", c.target};
        for (const auto &link : c.links)
            expected.insert(link.first);
        EXPECT_EQ(expected, names(snapshot(dir_)));
        for (const auto &link : c.links)
            fs::remove(dir_ / link.first);
        fs::remove(target);
    }
}

TEST_F(OutputFile, DevicesAndFifosAreWrittenThroughNeverReplaced)
{
    const std::string input = path("in.png");
    write_png(input, make_noise(3, 2, 3));

    // A device node of the test's own (the null device's numbers) where the
    // process may make one; replacing /dev/null itself must never be risked
    // by a faulty build running as root.
    std::string device = path("null-device");
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        if (geteuid() == 0)
            GTEST_SKIP() << "cannot make a device node: " << strerror(errno);
        device = "/dev/null"; // without privilege it cannot be replaced
    }
    const std::string device_link = path("null.png");
    fs::create_symlink(device, device_link);
    for (const std::string &output : {device, device_link}) {
        SCOPED_TRACE(output);
        EXPECT_EQ(1, imgresize_exact(input.c_str(), output.c_str(), 4, 4));
        EXPECT_TRUE(fs::is_character_file(device));
    }
    EXPECT_TRUE(fs::is_symlink(device_link));

    // A FIFO: opened read-write here first, so the library's open finds a
    // reader; the small PNG fits the pipe's buffer and is read back after.
    const std::string fifo = path("pipe.png");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0666)) << strerror(errno);
    const int reader = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0) << strerror(errno);
    EXPECT_EQ(1, imgresize_exact(input.c_str(), fifo.c_str(), 3, 2));
    std::vector<unsigned char> received;
    unsigned char buffer[4096];
    ssize_t count;
    while ((count = read(reader, buffer, sizeof buffer)) > 0)
        received.insert(received.end(), buffer, buffer + count);
    close(reader);
    EXPECT_TRUE(fs::is_fifo(fifo));
    const std::string copy = path("received.png");
    write_bytes(copy, received);
    Image image;
    ASSERT_TRUE(load_image(copy, image)) << received.size() << " bytes came through";
    EXPECT_EQ(3, image.width);
    EXPECT_EQ(2, image.height);

    std::set<std::string> expected = {"in.png", "null.png", "pipe.png", "received.png"};
    if (device != "/dev/null")
        expected.insert("null-device");
    EXPECT_EQ(expected, names(snapshot(dir_)));
}

TEST_F(OutputFile, AReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask)
{
    const std::string input = path("in.png");
    write_png(input, make_noise(4, 4, 3));
    const bool root = geteuid() == 0;
    const struct {
        mode_t mode;
        bool needs_root; // a file without its owner's write bit
    } cases[] = {{0640, false}, {0604, false}, {0664, false}, {0600, false}, {0444, true}};
    for (const auto &c : cases) {
        if (c.needs_root && !root)
            continue;
        SCOPED_TRACE(std::to_string(c.mode));
        const std::string output = path("kept.png");
        write_png(output, make_noise(2, 2, 3));
        ASSERT_EQ(0, chmod(output.c_str(), c.mode));
        EXPECT_EQ(1, imgresize_exact(input.c_str(), output.c_str(), 3, 3));
        struct stat status;
        ASSERT_EQ(0, stat(output.c_str(), &status));
        EXPECT_EQ(c.mode, status.st_mode & 07777);
        fs::remove(output);
    }

    // Root may give the new file the old one's owner and group.
    if (root) {
        const std::string output = path("owned.png");
        write_png(output, make_noise(2, 2, 3));
        ASSERT_EQ(0, chown(output.c_str(), 65534, 65534));
        EXPECT_EQ(1, imgresize_exact(input.c_str(), output.c_str(), 3, 3));
        struct stat status;
        ASSERT_EQ(0, stat(output.c_str(), &status));
        EXPECT_EQ(65534u, status.st_uid);
        EXPECT_EQ(65534u, status.st_gid);
    }

    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        const std::string output = path("fresh.png");
        const mode_t saved = umask(mask);
        const int result = imgresize_exact(input.c_str(), output.c_str(), 3, 3);
        umask(saved);
        EXPECT_EQ(1, result);
        struct stat status;
        ASSERT_EQ(0, stat(output.c_str(), &status));
        EXPECT_EQ(0666 & ~mask, status.st_mode & 07777);
        fs::remove(output);
    }
}

// Gives up root's privilege, becoming nobody (65534), when the process has
// it; true when the process is then unprivileged.
bool drop_privilege()
{
    return geteuid() != 0 ||
           (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
}

// Whether a child process without privilege can read `file` (a user
// namespace may lack nobody; a test directory may be closed to others).
bool readable_without_privilege(const std::string &file)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(drop_privilege() && access(file.c_str(), R_OK) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// In a child process: gives up privilege, resizes `input` into `output`,
// and prints "RESULT: MESSAGE" on stderr. Exits 0, or 2 when the privilege
// cannot be given up.
[[noreturn]] void resize_without_privilege(const std::string &input, const std::string &output)
{
    if (!drop_privilege())
        _exit(2);
    const int result = imgresize_exact(input.c_str(), output.c_str(), 5, 5);
    fprintf(stderr, "%d: %s", result, imgresize_last_error());
    _exit(0);
}

TEST_F(OutputFile, AFileTheCallerMayNotWriteIsRefusedAsTheOpenRefusedIt)
{
    // Run by an unprivileged caller: a read-only file in a directory where
    // the caller may create and rename files is refused, though a rename
    // could replace it; a file the caller may write in a directory where it
    // may not create one is written in place, as before.
    const std::string input = path("in.png");
    write_png(input, make_noise(4, 4, 3));
    if (!readable_without_privilege(input))
        GTEST_SKIP() << "no unprivileged user can read the test directory";
    const fs::path open_dir = dir_ / "open";
    const fs::path locked_dir = dir_ / "locked";
    fs::create_directory(open_dir);
    fs::create_directory(locked_dir);
    const std::string read_only = narrow(open_dir / "read-only.png");
    const std::string writable = narrow(locked_dir / "writable.png");
    write_png(read_only, make_noise(2, 2, 3));
    write_png(writable, make_noise(2, 2, 3));
    ASSERT_EQ(0, chmod(narrow(open_dir).c_str(), 0777));
    ASSERT_EQ(0, chmod(read_only.c_str(), 0444));
    if (geteuid() == 0) {
        ASSERT_EQ(0, chown(writable.c_str(), 65534, 65534));
    }
    ASSERT_EQ(0, chmod(writable.c_str(), 0644));
    ASSERT_EQ(0, chmod(narrow(locked_dir).c_str(), 0555));

    const auto before = snapshot(open_dir);
    EXPECT_EXIT(resize_without_privilege(input, read_only), ::testing::ExitedWithCode(0),
                "^0: Failed to write PNG output: " + read_only + "$");
    EXPECT_TRUE(before == snapshot(open_dir)) << "the read-only file or its directory changed";

    EXPECT_EXIT(resize_without_privilege(input, writable), ::testing::ExitedWithCode(0), "^1: $");
    Image image;
    ASSERT_TRUE(load_image(writable, image));
    EXPECT_EQ(5, image.width);
    EXPECT_EQ((std::set<std::string>{"writable.png"}), names(snapshot(locked_dir)));
}

// Whether `name` is the documented name of a temporary output file:
// ".imgresize-", 16 lower-case hexadecimal digits, ".tmp".
bool is_temporary_name(const std::string &name)
{
    const std::string prefix = ".imgresize-", suffix = ".tmp";
    if (name.size() != prefix.size() + 16 + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(prefix.size() + 16, suffix.size(), suffix) != 0)
        return false;
    for (size_t i = prefix.size(); i < prefix.size() + 16; ++i)
        if (!isdigit(static_cast<unsigned char>(name[i])) && (name[i] < 'a' || name[i] > 'f'))
            return false;
    return true;
}

// In a child process: resizes `input` into `output` with the file-size limit
// at kLimit and SIGXFSZ at its default action, which kills the process at
// the first write beyond the limit, as a crash or a kill would mid-write.
[[noreturn]] void resize_until_killed(const std::string &input, const std::string &output)
{
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = kLimit;
    setrlimit(RLIMIT_FSIZE, &limit);
    imgresize_exact(input.c_str(), output.c_str(), 240, 180);
    _exit(0);
}

TEST_F(OutputFile, AProcessKilledMidWriteLeavesTheOldFileAndANamedTemporaryBesideIt)
{
    // Output over its own input and, through a link, over a file in another
    // directory: the temporary file lies beside the file it was to replace.
    write_png(dir_ / "photo.png", make_noise(240, 180, 3));
    fs::create_directory(dir_ / "sub");
    write_png(dir_ / "sub" / "target.png", make_noise(240, 180, 3, 2));
    fs::create_symlink("sub/target.png", dir_ / "link.png");
    const struct {
        const char *output;
        fs::path directory;
    } cases[] = {{"photo.png", dir_}, {"link.png", dir_ / "sub"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        const auto before = snapshot(dir_);
        EXPECT_EXIT(resize_until_killed(path("photo.png"), path(c.output)),
                    ::testing::KilledBySignal(SIGXFSZ), "");
        auto after = snapshot(dir_);
        std::vector<fs::path> leftovers;
        for (const auto &entry : fs::directory_iterator(c.directory))
            if (is_temporary_name(entry.path().filename().string()))
                leftovers.push_back(entry.path());
        ASSERT_EQ(1u, leftovers.size()) << "entries: " << testing::PrintToString(names(after));
        EXPECT_EQ(kLimit, fs::file_size(leftovers[0]));
        after.erase(leftovers[0].lexically_relative(dir_).generic_string());
        EXPECT_TRUE(before == after) << "a file other than the temporary one changed";
        fs::remove(leftovers[0]);
    }
}

#endif // !_WIN32

#ifdef _WIN32

TEST_F(OutputFile, AnOutputAnotherProgramHoldsOpenIsLeftAsItWas)
{
    // Another program reads the file and lets others read and write it, but
    // not delete or rename it: the old open could write it; the new file
    // cannot be moved over it, so the write fails and leaves it whole.
    const std::string input = path("in.png");
    write_png(input, make_noise(8, 8, 3));
    const std::string output = path("held.png");
    write_png(output, make_noise(6, 6, 3, 3));
    const auto before = snapshot(dir_);
    HANDLE held = CreateFileA(output.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    const int result = imgresize_exact(input.c_str(), output.c_str(), 4, 4);
    const std::string message = imgresize_last_error();
    CloseHandle(held);
    EXPECT_EQ(0, result);
    EXPECT_EQ("Failed to write PNG output: " + output, message);
    EXPECT_TRUE(before == snapshot(dir_)) << "the held file changed or a file was left beside it";
}

TEST_F(OutputFile, AReadOnlyFileIsRefusedAndLeftAsItWas)
{
    const std::string input = path("in.png");
    write_png(input, make_noise(8, 8, 3));
    const std::string output = path("read-only.jpg");
    write_jpeg(output, make_noise(6, 6, 3, 3));
    fs::permissions(output, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Windows refuses to open a read-only file for writing; Wine run by root
    // lets root's rights through, and so did the library's old open.
    HANDLE probe = CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        GTEST_SKIP() << "this process may open a read-only file for writing (Wine run by root)";
    }
    const auto before = snapshot(dir_);
    EXPECT_EQ(0, imgresize_exact(input.c_str(), output.c_str(), 4, 4));
    EXPECT_EQ("Failed to write JPEG output (quality 85): " + output, imgresize_last_error());
    EXPECT_TRUE(before == snapshot(dir_)) << "the read-only file changed or a file was left beside it";
}

TEST_F(OutputFile, TheNulDeviceIsWrittenThrough)
{
    // NUL names the device in every directory; a file moved over it would
    // land in the current one.
    const std::string input = path("in.png");
    write_png(input, make_noise(8, 8, 3));
    const auto before = names(snapshot(fs::current_path()));
    EXPECT_EQ(1, imgresize_exact(input.c_str(), "NUL", 4, 4)) << imgresize_last_error();
    EXPECT_EQ(before, names(snapshot(fs::current_path())));
}

#endif // _WIN32

} // namespace
