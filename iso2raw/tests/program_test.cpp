// Runs the built iso2raw.exe (its path comes in ISO2RAW_EXE) as the batch file
// would, and reads the results with tools that share nothing with it.

#include "iso2raw/tests/test_files.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using testfiles::TempFolder;

std::string shellQuote(const std::string& arg)
{
#ifdef _WIN32
    return "\"" + arg + "\"";
#else
    std::string quoted = "'";
    for (char c : arg) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
#endif
}

int exitCode(int systemStatus)
{
#ifdef _WIN32
    return systemStatus;
#else
    return WIFEXITED(systemStatus) ? WEXITSTATUS(systemStatus) : -1;
#endif
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

struct RunResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a command with its output captured in a folder of its own, so the
// folders under test see only what the program itself leaves.
RunResult run(const std::string& program, const std::vector<std::string>& args)
{
    TempFolder captures;
    std::string command = shellQuote(program);
    for (const auto& arg : args) {
        command += " " + shellQuote(arg);
    }
    command += " > " + shellQuote((captures / "out").u8string()) + " 2> " +
               shellQuote((captures / "err").u8string());
#ifdef _WIN32
    command = "\"" + command + "\""; // cmd.exe strips one outer pair of quotes
#endif
    RunResult result;
    result.exitCode = exitCode(std::system(command.c_str()));
    result.out = readText(captures / "out");
    result.err = readText(captures / "err");
    return result;
}

std::string converterPath()
{
    const char* path = std::getenv("ISO2RAW_EXE");
    return path != nullptr ? path : "";
}

class Program : public testing::Test
{
protected:
    void SetUp() override
    {
        converter_ = converterPath();
        ASSERT_FALSE(converter_.empty()) << "ISO2RAW_EXE must name the built iso2raw.exe";
        ASSERT_TRUE(fs::exists(converter_)) << converter_ << " does not exist";
    }

    RunResult convert(const std::vector<std::string>& args) const { return run(converter_, args); }

    // Fails the test when a tool the round trip relies on is not installed.
    static void requireTool(const std::string& name)
    {
        ASSERT_EQ(exitCode(std::system((name + " --version > /dev/null 2>&1").c_str())), 0)
            << name << " is missing; scripts/install-deps.sh installs it";
    }

private:
    std::string converter_;
};

TEST_F(Program, HelpPrintsTheUsage)
{
    const RunResult result = convert({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("INPUT OUTPUT [/MODE2] [/POSTGAP] [/SCRAMBLE]"), std::string::npos);
    EXPECT_EQ(result.err, "");
}

struct FailureCase
{
    const char* name;
    std::function<void(const TempFolder&)> prepare;
    std::vector<std::string> args; // "@" stands for the test's folder
    const char* mentioned;         // what the message must name
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailingRun : public Program, public testing::WithParamInterface<FailureCase>
{
};

// One clear line on standard error, a failing exit, and the folder exactly as
// it was: no output and no temporary left behind.
TEST_P(FailingRun, ReportsOneLineAndLeavesNothingBehind)
{
    const FailureCase& c = GetParam();
    TempFolder folder;
    c.prepare(folder);
    const std::set<std::string> before = folder.entries();
    std::vector<std::string> args;
    for (const auto& arg : c.args) {
        args.push_back(arg.rfind('@', 0) == 0 ? folder.path().u8string() + arg.substr(1) : arg);
    }

    const RunResult result = convert(args);

    EXPECT_NE(result.exitCode, 0);
    const auto errorLines = lines(result.err);
    ASSERT_EQ(errorLines.size(), 1u) << result.err;
    EXPECT_NE(errorLines.front().find(c.mentioned), std::string::npos) << errorLines.front();
    EXPECT_EQ(folder.entries(), before);
}

void validImage(const TempFolder& folder)
{
    testfiles::writeFile(folder / "game.iso", testfiles::randomBytes(40 * 2048, 5));
}

INSTANTIATE_TEST_SUITE_P(
    Errors, FailingRun,
    testing::Values(
        FailureCase{"NoArguments", [](const TempFolder&) {}, {}, "missing"},
        FailureCase{
            "MissingInput", [](const TempFolder&) {}, {"@/absent.iso", "@/game.RAW"}, "absent.iso"},
        FailureCase{"InputNotWholeSectors",
                    [](const TempFolder& f) {
                        testfiles::writeFile(f / "game.iso", testfiles::randomBytes(3000, 6));
                    },
                    {"@/game.iso", "@/game.RAW"},
                    "2048"},
        FailureCase{"EmptyInput",
                    [](const TempFolder& f) { testfiles::writeFile(f / "game.iso", {}); },
                    {"@/game.iso", "@/game.RAW"},
                    "empty"},
        FailureCase{"InputIsFolder",
                    [](const TempFolder& f) { fs::create_directory(f / "game.iso"); },
                    {"@/game.iso", "@/game.RAW"},
                    "folder"},
        FailureCase{
            "OutputFolderMissing", validImage, {"@/game.iso", "@/nowhere/game.RAW"}, "nowhere"},
        FailureCase{"OutputIsFolder",
                    [](const TempFolder& f) {
                        validImage(f);
                        fs::create_directory(f / "game.RAW");
                    },
                    {"@/game.iso", "@/game.RAW"},
                    "folder"},
        FailureCase{"OutputIsInput", validImage, {"@/game.iso", "@/game.iso"}, "input"},
        FailureCase{
            "UnknownSwitch", validImage, {"@/game.iso", "@/game.RAW", "/MODE2", "/FAST"}, "/FAST"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct RoundTripCase
{
    const char* name;
    std::vector<std::string> switches;
    const char* cueMode;
    bool postgap;
    bool outputExists;
};

void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

class RoundTrip : public Program, public testing::WithParamInterface<RoundTripCase>
{
};

// A real ISO 9660 image, converted, then cut back to 2048-byte sectors by
// bchunk from a cue sheet: the user data must come back byte for byte.
TEST_P(RoundTrip, BchunkReadsBackTheIsoImage)
{
    const RoundTripCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(requireTool("genisoimage"));
    ASSERT_NO_FATAL_FAILURE(requireTool("bchunk"));

    TempFolder folder;
    fs::create_directories(folder / "tree/data");
    testfiles::writeFile(folder / "tree/readme.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
    testfiles::writeFile(folder / "tree/data/big.bin", testfiles::randomBytes(300000, 7));
    testfiles::writeFile(folder / "tree/data/small.bin", testfiles::randomBytes(5000, 8));
    const RunResult made =
        run("genisoimage", {"-quiet", "-r", "-J", "-V", "PELLIDOR", "-o",
                            (folder / "game.iso").u8string(), (folder / "tree").u8string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const auto iso = testfiles::readFile(folder / "game.iso");
    if (c.outputExists) {
        testfiles::writeFile(folder / "game.RAW", testfiles::randomBytes(10000, 9));
    }

    std::vector<std::string> args = {(folder / "game.iso").u8string(),
                                     (folder / "game.RAW").u8string()};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    args.push_back(""); // what the batch line's trailing space can turn into
    const RunResult converted = convert(args);
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(converted.err, "");
    const auto outLines = lines(converted.out);
    ASSERT_GE(outLines.size(), 2u) << converted.out;
    EXPECT_EQ(outLines.back().rfind("Done:", 0), 0u) << converted.out;

    {
        std::ofstream cue(folder / "game.cue");
        cue << "FILE \"game.RAW\" BINARY\n"
            << "  TRACK 01 " << c.cueMode << "\n"
            << "    INDEX 01 00:00:00\n";
    }
    const RunResult split =
        run("bchunk", {(folder / "game.RAW").u8string(), (folder / "game.cue").u8string(),
                       (folder / "track").u8string()});
    ASSERT_EQ(split.exitCode, 0) << split.out << split.err;

    std::vector<std::uint8_t> expected = iso;
    if (c.postgap) {
        expected.resize(iso.size() + 150 * 2048, 0);
    }
    const auto readBack = testfiles::readFile(folder / "track01.iso");
    ASSERT_EQ(readBack.size(), expected.size());
    EXPECT_TRUE(readBack == expected) << "the data read back differs from the ISO image";
}

INSTANTIATE_TEST_SUITE_P(
    Switches, RoundTrip,
    testing::Values(RoundTripCase{"Mode1", {}, "MODE1/2352", false, false},
                    RoundTripCase{"Mode2", {"/MODE2"}, "MODE2/2352", false, false},
                    RoundTripCase{"Mode1Postgap", {"/postgap "}, "MODE1/2352", true, true},
                    RoundTripCase{
                        "Mode2Postgap", {"/Postgap", "/mode2", " "}, "MODE2/2352", true, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

#ifndef _WIN32

// Outputs that are not files: the program must never rename its temporary
// over one. Nodes are made in the test's folder (mknod needs root; those cases
// are skipped without it) so a fault cannot break the system's own devices.
struct NodeCase
{
    const char* name;
    mode_t type; // S_IFCHR, S_IFBLK or S_IFIFO
    unsigned major;
    unsigned minor;
    bool written; // written in place, else refused
    const char* mentioned;
};

void PrintTo(const NodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutputNode : public Program, public testing::WithParamInterface<NodeCase>
{
};

TEST_P(OutputNode, IsWrittenInPlaceOrRefusedButNeverReplaced)
{
    const NodeCase& c = GetParam();
    TempFolder folder;
    validImage(folder);
    const std::string node = (folder / "game.RAW").u8string();
    if (mknod(node.c_str(), c.type | 0666, makedev(c.major, c.minor)) != 0) {
        GTEST_SKIP() << "cannot make the node: " << std::strerror(errno);
    }
    const std::set<std::string> before = folder.entries();

    // A program that opened the FIFO would wait for a reader forever.
    const RunResult result =
        run("timeout", {"60", converterPath(), folder.path().u8string() + "/game.iso", node});

    struct stat after = {};
    ASSERT_EQ(lstat(node.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, c.type);
    if (c.type != S_IFIFO) {
        EXPECT_EQ(after.st_rdev, makedev(c.major, c.minor));
    }
    EXPECT_EQ(folder.entries(), before);
    if (c.written) {
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(lines(result.out).back().rfind("Done:", 0), 0u) << result.out;
    } else {
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        const auto errorLines = lines(result.err);
        ASSERT_EQ(errorLines.size(), 1u) << result.err;
        EXPECT_NE(errorLines.front().find(c.mentioned), std::string::npos) << errorLines.front();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, OutputNode,
    testing::Values(NodeCase{"NullDevice", S_IFCHR, 1, 3, true, ""},
                    NodeCase{"Fifo", S_IFIFO, 0, 0, false, "pipe"},
                    // A loop device's number; the program must not even open it.
                    NodeCase{"BlockDevice", S_IFBLK, 7, 250, false, "block device"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Puts a device node back as it was should a fault have replaced it, so the
// other programs on the machine never see a broken /dev/null for long.
class DeviceGuard
{
public:
    explicit DeviceGuard(const char* path) : m_path(path)
    {
        m_saved = stat(path, &m_original) == 0 && S_ISCHR(m_original.st_mode);
    }
    DeviceGuard(const DeviceGuard&) = delete;
    DeviceGuard& operator=(const DeviceGuard&) = delete;
    ~DeviceGuard()
    {
        if (m_saved && !intact()) {
            unlink(m_path);
            mknod(m_path, S_IFCHR | (m_original.st_mode & 07777), m_original.st_rdev);
            chmod(m_path, m_original.st_mode & 07777);
        }
    }

    bool saved() const { return m_saved; }
    bool intact() const
    {
        struct stat now = {};
        return lstat(m_path, &now) == 0 && S_ISCHR(now.st_mode) &&
               now.st_rdev == m_original.st_rdev;
    }

private:
    const char* m_path;
    struct stat m_original = {};
    bool m_saved = false;
};

TEST_F(Program, WritesIntoTheSystemsNullDevice)
{
    const DeviceGuard guard("/dev/null");
    ASSERT_TRUE(guard.saved()) << "/dev/null is not a character device";
    TempFolder folder;
    validImage(folder);

    const RunResult result = convert({(folder / "game.iso").u8string(), "/dev/null"});

    EXPECT_TRUE(guard.intact()) << "/dev/null was replaced (now put back)";
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(folder.entries(), std::set<std::string>{"game.iso"});
}

// A conversion stopped from outside, whichever way, removes its temporary. The
// child is frozen once it reports progress, so the signal lands mid-run however
// busy the machine is.
class SignalledRun : public Program, public testing::WithParamInterface<int>
{
};

TEST_P(SignalledRun, LeavesNoTemporaryBehind)
{
    const int signal = GetParam();
    TempFolder folder;
    // Sparse zeros: quick to make, and long enough to convert that
    // the child is still at it when frozen, however loaded the machine.
    {
        std::ofstream(folder / "game.iso", std::ios::binary).flush();
        fs::resize_file(folder / "game.iso", 640ull * 1024 * 1024);
    }
    const std::string input = (folder / "game.iso").u8string();
    const std::string output = (folder / "game.RAW").u8string();
    const std::string program = converterPath();

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl(program.c_str(), program.c_str(), input.c_str(), output.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);

    std::string out;
    char buffer[256];
    while (out.find('%') == std::string::npos) {
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
    kill(child, SIGSTOP);
    const std::set<std::string> midway = folder.entries();
    kill(child, signal);
    kill(child, SIGCONT);
    // Drain the output so the child never blocks on a full pipe.
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    ASSERT_NE(out.find('%'), std::string::npos) << "no progress reported: " << out;
    ASSERT_EQ(midway.size(), 2u) << "the conversion was not caught midway";
    EXPECT_EQ(midway.count("game.RAW"), 0u);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself, status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(out.find("Done:"), std::string::npos) << out;
    EXPECT_EQ(folder.entries(), std::set<std::string>{"game.iso"});
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledRun, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& testCase) {
                             switch (testCase.param) {
                             case SIGINT:
                                 return std::string("Sigint");
                             case SIGTERM:
                                 return std::string("Sigterm");
                             default:
                                 return std::string("Sighup");
                             }
                         });

#endif

} // namespace
