// Checks that PROGRAM carries a version resource, as Explorer's Properties show it: the file
// and product version VERSION in both its fixed and its text form, a description, and the
// copyright line of the LICENSE whole, whatever its script. Names each part that is missing or
// wrong; exit status 1 when there is one.
// Usage: file-version PROGRAM VERSION LICENSE   (VERSION as 1.2.3)
#include <windows.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// A fixed version, the two halves of four 16-bit numbers, as 1.2.3 (the fourth must be 0).
std::string dotted(DWORD high, DWORD low)
{
    return std::to_string(HIWORD(high)) + '.' + std::to_string(LOWORD(high)) + '.' + std::to_string(HIWORD(low)) +
           (LOWORD(low) == 0 ? "" : '.' + std::to_string(LOWORD(low)));
}

// A text of the resource in UTF-8, read in UTF-16 as the resource holds it, not in the ANSI code page.
std::string text_value(std::vector<char> &info, const std::string &name)
{
    wchar_t *value = nullptr;
    UINT size = 0;
    const std::wstring path = L"\\StringFileInfo\\040904B0\\" + std::wstring(name.begin(), name.end());
    if (VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void **>(&value), &size) == 0 || size == 0)
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, value, -1, text.data(), length, nullptr, nullptr);
    text.pop_back(); // the terminating null
    return text;
}

// The first line of the file that starts with "Copyright", in UTF-8 as the LICENSE is written.
std::string copyright_line(const char *license)
{
    std::ifstream file(license);
    std::string line;
    while (std::getline(file, line))
        if (line.rfind("Copyright", 0) == 0)
            return line;
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::cerr << "usage: file-version PROGRAM VERSION LICENSE\n";
        return 2;
    }
    const std::string version = argv[2];
    DWORD ignored = 0;
    std::vector<char> info(GetFileVersionInfoSizeA(argv[1], &ignored));
    if (info.empty() || GetFileVersionInfoA(argv[1], 0, static_cast<DWORD>(info.size()), info.data()) == 0) {
        std::cerr << argv[1] << ": no version resource\n";
        return 1;
    }
    int faults = 0;
    const auto expect = [&](bool holds, const std::string &what) {
        if (!holds) {
            std::cerr << argv[1] << ": " << what << "\n";
            ++faults;
        }
    };
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT size = 0;
    if (VerQueryValueA(info.data(), "\\", reinterpret_cast<void **>(&fixed), &size) == 0 || size < sizeof *fixed) {
        expect(false, "no fixed file information");
    } else {
        expect(fixed->dwSignature == 0xFEEF04BD, "the fixed file information has the wrong signature");
        expect(dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS) == version, "the file version is not " + version);
        expect(dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS) == version,
               "the product version is not " + version);
    }
    for (const char *name : {"FileVersion", "ProductVersion"})
        expect(text_value(info, name) == version,
               std::string(name) + " is [" + text_value(info, name) + "], not " + version);
    for (const char *name : {"FileDescription", "ProductName", "OriginalFilename"})
        expect(!text_value(info, name).empty(), std::string(name) + " is missing");
    const std::string copyright = copyright_line(argv[3]);
    expect(!copyright.empty(), std::string(argv[3]) + " has no copyright line");
    expect(text_value(info, "LegalCopyright") == copyright,
           "LegalCopyright is [" + text_value(info, "LegalCopyright") + "], not the LICENSE's [" + copyright + "]");
    if (faults == 0)
        std::cout << argv[1] << ": version " << version << ", " << text_value(info, "FileDescription") << ", "
                  << text_value(info, "LegalCopyright") << "\n";
    return faults == 0 ? 0 : 1;
}
