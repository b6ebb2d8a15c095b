#pragma once

// The converter's files, opened through each system's own calls so that the
// bytes move straight between the kernel and the converter's buffers, with no
// stream buffer between. Failures throw std::system_error carrying the
// system's code. One file per system: image_files_posix.cpp and
// image_files_windows.cpp.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace iso2raw::detail {

// Memory aligned to a page, as unbuffered and direct I/O want it on every
// system; the bytes start undefined.
class PageBuffer
{
public:
    explicit PageBuffer(std::size_t size)
        : m_storage(new std::uint8_t[size + kPageSize]), m_size(size)
    {
        const auto address = reinterpret_cast<std::uintptr_t>(m_storage.get());
        m_data = m_storage.get() + (kPageSize - address % kPageSize) % kPageSize;
    }

    std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    static constexpr std::size_t kPageSize = 4096;

    std::unique_ptr<std::uint8_t[]> m_storage;
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

// The input image, read from start to end.
class InputFile
{
public:
    explicit InputFile(const std::filesystem::path& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads the next `size` bytes into `to`; returns fewer only at the file's end.
    std::size_t read(std::uint8_t* to, std::size_t size);

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

// A new file (or a character device) written from start to end.
class OutputFile
{
public:
    // Creates or truncates `path`.
    explicit OutputFile(const std::filesystem::path& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const std::uint8_t* data, std::size_t size);
    // Closes the file, reporting what the system says only then; closing
    // again does nothing.
    void close();

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

} // namespace iso2raw::detail
