#include "platform/base/ReplaceFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every write runs twice: with an unnamed temporary file, and with a named one from the start, as
// on a file system without unnamed files.
struct ReplaceFileTest : ::testing::TestWithParam<bool> {
    fs::path folder;

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->name()) + "-" + std::to_string(::getpid());
        for (char& c : name)
            if (c == '/')
                c = '_';
        const char* out = std::getenv("CORVALA_TEST_OUTPUT");
        folder = (out && *out ? fs::path(out) : fs::temp_directory_path()) / "replacefile" / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        replacefile::AllowUnnamedTemporary(GetParam());
    }
    void TearDown() override
    {
        replacefile::AllowUnnamedTemporary(true);
        replacefile::FailRenames(0);
        fs::remove_all(folder);
    }
    fs::path Path(const std::string& name) const { return folder / name; }
    static void Put(const fs::path& file, const Bytes& bytes)
    {
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes Get(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }
    static replacefile::Result Write(const fs::path& target, const Bytes& bytes)
    {
        return replacefile::Write(target, bytes.data(), bytes.size(), &StartsWithP);
    }
    static bool StartsWithP(const std::uint8_t* head, std::size_t size, std::uint64_t)
    {
        return size > 0 && head[0] == 'P';
    }
    static mode_t Mode(const fs::path& file)
    {
        struct stat st {};
        return ::lstat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

const Bytes kNew = {'P', 'n', 'e', 'w'};
const Bytes kOld = {'P', 'o', 'l', 'd'};

} // namespace

INSTANTIATE_TEST_SUITE_P(Temporary, ReplaceFileTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

TEST_P(ReplaceFileTest, NewFilesGetTheUsualBitsAndExistingFilesKeepTheirs)
{
    const mode_t umask = ::umask(022);
    ASSERT_TRUE(Write(Path("new"), kNew));
    EXPECT_EQ(Get(Path("new")), kNew);
    EXPECT_EQ(Mode(Path("new")), 0644u);

    for (const mode_t mode : {0600u, 0640u, 0755u}) {
        Put(Path("old"), kOld);
        ASSERT_EQ(::chmod(Path("old").c_str(), mode), 0);
        ASSERT_TRUE(Write(Path("old"), kNew));
        EXPECT_EQ(Get(Path("old")), kNew);
        EXPECT_EQ(Mode(Path("old")), mode);
    }
    ::umask(umask);
    EXPECT_EQ(Names(), (std::set<std::string>{"new", "old"}));
}

TEST_P(ReplaceFileTest, ALinkIsKeptAndTheFileItNamesIsReplaced)
{
    fs::create_directory(Path("real"));
    Put(Path("real/picture"), kOld);
    ASSERT_EQ(::chmod(Path("real/picture").c_str(), 0600), 0);
    fs::create_symlink("real/picture", Path("relative"));
    fs::create_symlink(Path("relative"), Path("absolute")); // a chain of two
    fs::create_symlink("real/missing", Path("dangling"));

    ASSERT_TRUE(Write(Path("absolute"), kNew));
    EXPECT_TRUE(fs::is_symlink(Path("absolute")));
    EXPECT_TRUE(fs::is_symlink(Path("relative")));
    EXPECT_EQ(Get(Path("real/picture")), kNew);
    EXPECT_EQ(Mode(Path("real/picture")), 0600u);

    ASSERT_TRUE(Write(Path("dangling"), kNew));
    EXPECT_TRUE(fs::is_symlink(Path("dangling")));
    EXPECT_EQ(Get(Path("real/missing")), kNew);
    EXPECT_EQ(replacefile::ResolveTarget(Path("absolute")), Path("real/picture"));

    // No temporary file stays in either folder.
    EXPECT_EQ(Names(), (std::set<std::string>{"absolute", "dangling", "real", "relative"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("real")), fs::directory_iterator()), 2);

    // A loop is written as a plain name: it fails, as the system would.
    fs::create_symlink("loop2", Path("loop1"));
    fs::create_symlink("loop1", Path("loop2"));
    EXPECT_FALSE(Write(Path("loop1"), kNew));
}

// Failures before and during the write: an existing file stays as it was and no temporary file
// stays behind.
TEST_P(ReplaceFileTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    Put(Path("old"), kOld);
    fs::create_directory(Path("folder"));

    const replacefile::Result missing = Write(Path("no/such/folder/x"), kNew);
    EXPECT_EQ(missing.step, replacefile::Result::Folder);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(replacefile::Describe(missing, Path("no/such/folder/x")),
              "No file can be made in the folder " + Path("no/such/folder").string() +
                  ": No such file or directory.\nThe new file is written in the same folder before it takes the "
                  "old one's place.");

    // Past the file-size limit, as on a full disk.
    const Bytes big(4096, 'P');
    replacefile::Result full, fullNew;
    {
        const testkit::ScopedFileSizeLimit limit(100);
        full = Write(Path("old"), big);
        fullNew = Write(Path("new"), big);
    }
    EXPECT_EQ(full.step, replacefile::Result::Write);
    EXPECT_EQ(full.error, EFBIG);
    EXPECT_EQ(fullNew.step, replacefile::Result::Write);

    EXPECT_EQ(Get(Path("old")), kOld);
    EXPECT_EQ(Names(), (std::set<std::string>{"folder", "old"}));
    EXPECT_TRUE(fs::is_empty(Path("folder")));
}

// Only a regular file is replaced: a folder, a named pipe or a socket, also one reached through a
// link, stays what it is, and the refusal says what it is.
TEST_P(ReplaceFileTest, OnlyARegularFileIsReplaced)
{
    fs::create_directory(Path("folder"));
    const replacefile::Result isFolder = Write(Path("folder"), kNew);
    EXPECT_EQ(isFolder.step, replacefile::Result::NotAFile);
    EXPECT_EQ(replacefile::Describe(isFolder, Path("folder")), "It is a folder: only a regular file is replaced.");
    fs::create_symlink("special", Path("link"));
    for (const testkit::SpecialFile& special : testkit::kSpecialFiles) {
        SCOPED_TRACE(special.kind);
        ASSERT_TRUE(testkit::MakeSpecialFile(special, Path("special")));
        for (const char* name : {"special", "link"}) {
            const replacefile::Result result = Write(Path(name), kNew);
            EXPECT_EQ(result.step, replacefile::Result::NotAFile) << name;
            EXPECT_EQ(replacefile::Describe(result, Path(name)),
                      "It is " + std::string(special.kind) + ": only a regular file is replaced.");
        }
        EXPECT_EQ(testkit::TypeOf(Path("special")), special.type);
        EXPECT_TRUE(fs::is_symlink(Path("link")));
        EXPECT_EQ(Names(), (std::set<std::string>{"folder", "link", "special"}));
        fs::remove(Path("special"));
    }
    EXPECT_TRUE(fs::is_empty(Path("folder")));
}

// A rename that fails at the very end, after the whole content is written, removes the temporary
// file: the old file stays byte for byte and nothing is left beside it.
TEST_P(ReplaceFileTest, AFailedRenameLeavesTheOldFileAndNoTemporaryFile)
{
    Put(Path("old"), kOld);
    replacefile::FailRenames(EXDEV);
    const replacefile::Result old = Write(Path("old"), kNew);
    const replacefile::Result fresh = Write(Path("new"), kNew);
    replacefile::FailRenames(0);
    EXPECT_EQ(old.step, replacefile::Result::Write);
    EXPECT_EQ(old.error, EXDEV);
    EXPECT_EQ(fresh.step, replacefile::Result::Write);
    EXPECT_EQ(Get(Path("old")), kOld);
    EXPECT_EQ(Names(), std::set<std::string>{"old"});
}

// Only the exact temporary form of the same file counts, however long its name.
TEST(ReplaceFileNames, OnlyTheExactTemporaryFormOfTheSameFileCounts)
{
    const std::string mark = replacefile::kTemporaryMark;
    const std::string longName(250, 'n');
    const struct {
        std::string target, candidate;
        bool temporary;
    } cases[] = {
        {"p.cvl", ".p.cvl" + mark + "0123abcd", true},
        {"p.cvl", ".p.cvl" + mark + "ffffffff", true},
        {"p.cvl", "p.cvl" + mark + "0123abcd", false},   // not hidden
        {"p.cvl", ".p.cvl" + mark + "0123ABCD", false},  // upper-case digits
        {"p.cvl", ".p.cvl" + mark + "0123abc", false},   // too short
        {"p.cvl", ".p.cvl" + mark + "0123abcde", false}, // too long
        {"p.cvl", ".p.cvl" + mark + "0123abcg", false},  // not hex
        {"p.cvl", ".q.cvl" + mark + "0123abcd", false},  // another file
        {"p.cvl", ".xp.cvl" + mark + "0123abcd", false},
        {"", "." + mark + "0123abcd", false},
        {longName, "." + longName.substr(0, 229) + mark + "0123abcd", true}, // cut to fit 255 bytes
        {longName, "." + longName + mark + "0123abcd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replacefile::IsTemporaryName(c.target, c.candidate), c.temporary) << c.candidate;
}

// A write removes what killed writes of the same file left: the exact temporary form holding
// content of its kind, or nothing. Never a link, a folder, a file of another kind, another file's
// temporary file, or one whose writer still runs (it holds a lock on it).
TEST_P(ReplaceFileTest, LeftoversOfKilledWritesGoAndNothingElse)
{
    const std::string mark = replacefile::kTemporaryMark;
    const std::string ours = ".t" + mark + "00000001", empty = ".t" + mark + "00000002",
                      other = ".t" + mark + "00000003", running = ".t" + mark + "00000004",
                      link = ".t" + mark + "00000005", folderName = ".t" + mark + "00000006",
                      otherFile = ".u" + mark + "00000007";
    Put(Path(ours), kOld);
    Put(Path(empty), {});
    Put(Path(other), {'x'});
    Put(Path(running), kOld);
    Put(Path(otherFile), kOld);
    fs::create_symlink(ours, Path(link));
    fs::create_directory(Path(folderName));
    const int lock = ::open(Path(running).c_str(), O_RDONLY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // The running writer's lock belongs to another open file: the clean-up's own open gets none.
    ASSERT_TRUE(Write(Path("t"), kNew));
    ::close(lock);
    EXPECT_EQ(Names(), (std::set<std::string>{"t", other, running, link, folderName, otherFile}));
}

// A write killed part way (here by the file-size signal, in a child process): with an unnamed
// temporary file nothing is left; with a named one, its leftover, which the next write removes.
TEST_P(ReplaceFileTest, AKilledWriteLeavesNothingOrALeftoverTheNextWriteRemoves)
{
    Put(Path("t"), kOld);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const rlimit small{100, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::signal(SIGXFSZ, SIG_DFL);
        Write(Path("t"), Bytes(4096, 'P'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(Get(Path("t")), kOld);

    std::set<std::string> names = Names();
    names.erase("t");
    if (GetParam()) {
        EXPECT_TRUE(names.empty());
    } else {
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(replacefile::IsTemporaryName("t", *names.begin())) << *names.begin();
        EXPECT_EQ(Get(Path(*names.begin())), Bytes(100, 'P'));
    }
    ASSERT_TRUE(Write(Path("t"), kNew));
    EXPECT_EQ(Names(), std::set<std::string>{"t"});
}
