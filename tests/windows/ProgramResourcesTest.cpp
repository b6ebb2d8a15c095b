// What Explorer shows of the Windows programs, read the way Windows reads it:
// the icon at its small and large sizes, and the version.

#include "host/PellidorVersion.h"
#include "tests/support/CaseName.h"

#include <QString>
#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

namespace {

struct ProgramCase
{
    const char* name;
    const wchar_t* path;
};

class ProgramResources : public ::testing::TestWithParam<ProgramCase>
{
};

// Loads the program as a data file and, for each of four sizes, loads icon resource 1 at that size
// and checks that its colour bitmap is exactly that square. It then reads the version resource and
// compares both the FileVersion string in the 040904B0 table and the fixed version words with the
// PELLIDOR_VERSION macros.
TEST_P(ProgramResources, IconAtEverySizeAndVersion)
{
    const wchar_t* path = GetParam().path;
    // These flags map only the resources, so none of the module's code runs and none of its
    // imports are resolved.
    HMODULE module =
        LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << GetLastError();
    for (int side : {16, 32, 48, 256}) {
        const auto icon = static_cast<HICON>(
            LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
        ASSERT_NE(icon, nullptr) << "no " << side << "-pixel icon";
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, side);
        EXPECT_EQ(bitmap.bmHeight, side);
        // GetIconInfo hands the caller its own copies of the colour and mask bitmaps, so both must
        // be deleted here along with the icon.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    FreeLibrary(module);

    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &unused);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, data.data()));
    wchar_t* text = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\FileVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(QString::fromWCharArray(text), QStringLiteral(PELLIDOR_VERSION_TEXT));
    VS_FIXEDFILEINFO* fixed = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The high and low words of dwFileVersionMS hold major and minor, and the high word of
    // dwFileVersionLS holds the patch number; the fourth word is not checked.
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), PELLIDOR_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), PELLIDOR_VERSION_MINOR);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), PELLIDOR_VERSION_PATCH);
}

const ProgramCase ProgramCases[] = {
    {"Window", PELLIDOR_EXE},
    {"CommandLine", PELLIDOR_CUE_EXE},
};

// Each entry of ProgramCases makes one case, labelled by its name field.
INSTANTIATE_TEST_SUITE_P(Programs, ProgramResources, ::testing::ValuesIn(ProgramCases), CaseName());

} // namespace
