/*
 * Checks parseCommandLine on lists of arguments. It covers the switch sets it accepts and the
 * options each one gives, paths kept as given apart from a trailing carriage return, the lists it
 * must refuse with UsageError, and the forms that ask for help. Switches are matched regardless of
 * case, in any order, repeated, or several to one argument. Blank or whitespace-only leftovers of
 * a batch-file line must not count.
 */
#include "iso2raw/src/command_line.hpp"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using iso2raw::SectorMode;

// One accepted command line: a name for the gtest case, and the mode and flags it must yield.
struct AcceptedCase
{
    const char* name;
    std::vector<std::string> switches; // after "in.iso" "out.RAW"
    SectorMode mode;
    bool postgap;
    bool scramble;
};

void PrintTo(const AcceptedCase& c, std::ostream* os)
{
    *os << c.name;
}

class AcceptedCommandLine : public testing::TestWithParam<AcceptedCase>
{
};

TEST_P(AcceptedCommandLine, GivesTheSwitchesOptions)
{
    const AcceptedCase& c = GetParam();
    std::vector<std::string> args = {"in.iso", "out.RAW"};
    // Only the switches vary between cases; the two paths are always the first two arguments.
    args.insert(args.end(), c.switches.begin(), c.switches.end());

    const iso2raw::CommandLine command = iso2raw::parseCommandLine(args);

    // Two paths and known switches never turn help on.
    EXPECT_FALSE(command.showHelp);
    EXPECT_EQ(command.input, std::filesystem::path("in.iso"));
    EXPECT_EQ(command.output, std::filesystem::path("out.RAW"));
    EXPECT_EQ(command.options.mode, c.mode);
    EXPECT_EQ(command.options.postgap, c.postgap);
    EXPECT_EQ(command.options.scramble, c.scramble);
}

// The batch file's line ends with a space, after the switches or after the
// quoted OUTPUT when there are none; however the caller splits it, the blank
// leftovers must not count.
INSTANTIATE_TEST_SUITE_P(
    Switches, AcceptedCommandLine,
    testing::Values(
        AcceptedCase{"None", {}, SectorMode::Mode1, false, false},
        AcceptedCase{"NoneTrailingEmpty", {""}, SectorMode::Mode1, false, false},
        AcceptedCase{"NoneTrailingSpace", {" "}, SectorMode::Mode1, false, false},
        AcceptedCase{"NoneTrailingCrLf", {" \r\n"}, SectorMode::Mode1, false, false},
        AcceptedCase{"Mode2", {"/MODE2"}, SectorMode::Mode2Form1, false, false},
        AcceptedCase{"Postgap", {"/POSTGAP"}, SectorMode::Mode1, true, false},
        AcceptedCase{"Scramble", {"/SCRAMBLE"}, SectorMode::Mode1, false, true},
        AcceptedCase{"AllTrailingSpace",
                     {"/MODE2", "/POSTGAP", "/SCRAMBLE", " "},
                     SectorMode::Mode2Form1,
                     true,
                     true},
        AcceptedCase{"AnyOrder", {"/SCRAMBLE", "/MODE2"}, SectorMode::Mode2Form1, false, true},
        AcceptedCase{"AnyCase", {"/mode2", "/PostGap"}, SectorMode::Mode2Form1, true, false},
        AcceptedCase{"SpaceInsideArgument", {"/POSTGAP "}, SectorMode::Mode1, true, false},
        AcceptedCase{
            "SeveralInOneArgument", {"/MODE2 /SCRAMBLE "}, SectorMode::Mode2Form1, false, true},
        AcceptedCase{"Repeated", {"/POSTGAP", "/postgap"}, SectorMode::Mode1, true, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(CommandLine, KeepsPathsAsGivenApartFromALineEnding)
{
    // The space inside each path must survive; only the "\r" at the end of the output path is
    // dropped.
    const auto command =
        iso2raw::parseCommandLine({"/games/My Game.iso", "/games/My Game.RAW\r", "/MODE2"});
    EXPECT_EQ(command.input, std::filesystem::path("/games/My Game.iso"));
    EXPECT_EQ(command.output, std::filesystem::path("/games/My Game.RAW"));
}

// A named argument list that parseCommandLine must refuse.
struct RejectedCase
{
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const RejectedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RejectedCommandLine : public testing::TestWithParam<RejectedCase>
{
};

TEST_P(RejectedCommandLine, IsAUsageError)
{
    // Every list here must throw UsageError rather than return a partly filled CommandLine.
    EXPECT_THROW(iso2raw::parseCommandLine(GetParam().args), iso2raw::UsageError);
}

// An output that is only a space counts as missing. One unknown switch sharing an argument with a
// known one rejects the whole line, a third path is refused, and only the slash form of a switch
// is recognised.
INSTANTIATE_TEST_SUITE_P(
    Invalid, RejectedCommandLine,
    testing::Values(RejectedCase{"NoArguments", {}}, RejectedCase{"OnlyInput", {"in.iso"}},
                    RejectedCase{"EmptyOutput", {"in.iso", " "}},
                    RejectedCase{"UnknownSwitch", {"in.iso", "out.RAW", "/FAST"}},
                    RejectedCase{"UnknownAmongKnown", {"in.iso", "out.RAW", "/MODE2 /MODE3"}},
                    RejectedCase{"ThirdPath", {"in.iso", "out.RAW", "more.RAW"}},
                    RejectedCase{"DashedSwitch", {"in.iso", "out.RAW", "-MODE2"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

class HelpRequest : public testing::TestWithParam<std::vector<std::string>>
{
};

TEST_P(HelpRequest, ShowsHelp)
{
    // Help is recognised alone, with either spelling, and also after both paths.
    EXPECT_TRUE(iso2raw::parseCommandLine(GetParam()).showHelp);
}

INSTANTIATE_TEST_SUITE_P(Forms, HelpRequest,
                         testing::Values(std::vector<std::string>{"--help"},
                                         std::vector<std::string>{"/?"},
                                         std::vector<std::string>{"in.iso", "out.RAW", "--help"}));

} // namespace
