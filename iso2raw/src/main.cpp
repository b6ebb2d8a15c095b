/*
 * Command-line entry point. wmain or main turns the arguments into UTF-8 strings, and run parses
 * them, printing help or a usage error. Otherwise run installs the interrupt handlers and calls
 * convert, which prints a header, a line at each tenth of progress and a summary. The exit status
 * is 0 on success or help, 1 when the conversion fails or is interrupted, and 2 on a usage error.
 * interruptHandled runs once convert returns, whatever the outcome, so a waiting Windows console
 * handler can let the process end.
 */
#include "command_line.hpp"
#include "converter.hpp"
#include "interrupt.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Same name on every host: the batch file runs it by this name.
constexpr const char* kProgramName = "iso2raw.exe";

std::string quoted(const std::filesystem::path& p)
{
    return "\"" + p.u8string() + "\"";
}

std::string describe(const iso2raw::ConversionOptions& options)
{
    std::string text = options.mode == iso2raw::SectorMode::Mode1 ? "Mode 1" : "Mode 2 Form 1";
    if (options.postgap) {
        text += ", postgap";
    }
    if (options.scramble) {
        text += ", scrambled";
    }
    return text;
}

int fail(const std::string& message)
{
    // Flushing standard output first keeps the error line after any progress already printed when
    // both streams reach the same terminal.
    std::cout.flush();
    std::cerr << kProgramName << ": " << message << std::endl;
    return 1;
}

int convert(const iso2raw::CommandLine& command)
{
    std::cout << "Converting " << quoted(command.input) << " to " << quoted(command.output) << " ("
              << describe(command.options) << ")" << std::endl;
    const auto start = std::chrono::steady_clock::now();
    // Starts at 0, so no 0% line is printed; the first line appears once a tenth of the sectors is
    // written.
    std::uint64_t lastTenth = 0;
    try {
        const iso2raw::ConversionResult result =
            iso2raw::convertImage(command.input, command.output, command.options,
                                  [&](std::uint64_t done, std::uint64_t total) {
                                      // Rounds down: with total 1000, done 250 gives 2 and prints
                                      // 20%. A chunk that crosses several tenths prints only the
                                      // highest.
                                      const std::uint64_t tenth = done * 10 / total;
                                      if (tenth > lastTenth) {
                                          lastTenth = tenth;
                                          std::cout << "  " << tenth * 10 << "%  " << done << " of "
                                                    << total << " sectors" << std::endl;
                                      }
                                      // Polling the flag here is what turns Ctrl+C or a signal
                                      // into a cancelled conversion between chunks.
                                      return !iso2raw::interruptRequested();
                                  });
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        char seconds[32];
        // Two decimals: 3.456 s prints as 3.46.
        std::snprintf(seconds, sizeof seconds, "%.2f", elapsed.count());
        std::cout << "Done: " << quoted(command.output) << ", "
                  << result.imageSectors + result.postgapSectors << " sectors ("
                  << result.imageSectors << " from the image"
                  << (result.postgapSectors > 0
                          ? " + " + std::to_string(result.postgapSectors) + " postgap"
                          : std::string())
                  << "), " << result.bytesWritten << " bytes in " << seconds << " s" << std::endl;
        return 0;
    } catch (const iso2raw::ConversionCancelled&) {
        // Caught before std::exception, which ConversionCancelled also derives from through
        // ConversionError and would otherwise match.
        return fail("interrupted; " + quoted(command.output) + " was not written");
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}

int run(const std::vector<std::string>& args)
{
    iso2raw::CommandLine command;
    try {
        command = iso2raw::parseCommandLine(args);
    } catch (const iso2raw::UsageError& error) {
        std::cerr << kProgramName << ": " << error.what() << " (see " << kProgramName << " --help)"
                  << std::endl;
        return 2;
    }
    if (command.showHelp) {
        std::cout << iso2raw::usageText();
        return 0;
    }

    // An interrupt stops at the next chunk, so the temporary output is cleaned up.
    iso2raw::watchForInterrupts();
    const int status = convert(command);
    iso2raw::interruptHandled();
    return status;
}

} // namespace

#ifdef _WIN32
// Wide arguments keep non-ASCII paths intact whatever the console's code page.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(std::filesystem::path(argv[i]).u8string());
    }
    return run(args);
}
#else
int main(int argc, char** argv)
{
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
