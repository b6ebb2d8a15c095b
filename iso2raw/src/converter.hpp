#pragma once

#include "cd_sector.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace iso2raw {

struct ConversionOptions
{
    SectorMode mode = SectorMode::Mode1;
    bool postgap = false;  // 150 sectors of zeros after the image
    bool scramble = false; // as written to the disc surface
    unsigned threads = 0;  // threads converting chunks of their own; 0: one a core, at most four
};

inline constexpr std::uint32_t kPostgapSectors = 150;

struct ConversionResult
{
    std::uint64_t imageSectors = 0;
    std::uint64_t postgapSectors = 0;
    std::uint64_t bytesWritten = 0;
};

// Anything that stops a conversion; what() is one line meant for the user.
class ConversionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class ConversionCancelled : public ConversionError
{
public:
    ConversionCancelled() : ConversionError("conversion interrupted") {}
};

// Told how many of the output's sectors are written so far, after each chunk
// of them, from the thread that wrote it: one call at a time, in order.
// Returning false cancels the conversion.
using ProgressCallback = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Converts `input` (2048-byte sectors) into `output` (2352-byte sectors). A
// file output appears only once complete: it is written to a temporary file
// beside it (its name cut short when the output's is near the 255-byte limit)
// and renamed at the end, and any failure removes the temporary. An output that
// is a character device (/dev/null, a terminal) is written straight into, never
// replaced. A pipe (FIFO), block device or socket is refused, as is any input
// that is not a regular file.
ConversionResult convertImage(const std::filesystem::path& input,
                              const std::filesystem::path& output, const ConversionOptions& options,
                              const ProgressCallback& progress = {});

} // namespace iso2raw
