// Reads each FILE as MSVC reads a source file on a Korean Windows: as UTF-8 when it starts
// with a byte order mark, else in the user's code page, 949. A byte that code page 949 takes
// as the first of a pair swallows the line feed after it, and the line after a comment then
// joins the comment, so each file must keep all its line feeds. Names every file that does
// not; exit status 1 when there is one.
// Usage: source-lines FILE...
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// The number of line feeds in text read in the code page, or -1 when it cannot be read in it.
long line_feeds_read_as(UINT code_page, DWORD flags, const std::string &text)
{
    const int size = static_cast<int>(text.size());
    const int wide_size = MultiByteToWideChar(code_page, flags, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(wide_size), L'\0');
    if (wide_size == 0 || MultiByteToWideChar(code_page, flags, text.data(), size, wide.data(), wide_size) == 0)
        return -1;
    return static_cast<long>(std::count(wide.begin(), wide.end(), L'\n'));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::cerr << "usage: source-lines FILE...\n";
        return 2;
    }
    int faults = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        std::string text;
        char buffer[4096];
        while (file.read(buffer, sizeof buffer) || file.gcount() > 0)
            text.append(buffer, static_cast<size_t>(file.gcount()));
        if (!file.eof()) {
            std::cerr << argv[i] << ": cannot be read\n";
            ++faults;
            continue;
        }
        const bool utf8 = text.rfind("\xEF\xBB\xBF", 0) == 0;
        const long written = static_cast<long>(std::count(text.begin(), text.end(), '\n'));
        const long read =
            utf8 ? line_feeds_read_as(CP_UTF8, MB_ERR_INVALID_CHARS, text) : line_feeds_read_as(949, 0, text);
        if (read != written) {
            std::cerr << argv[i] << ": " << written << " line feeds, but read as "
                      << (utf8 ? "UTF-8 (it starts with a byte order mark)" : "code page 949") << " "
                      << (read < 0 ? "it is not valid" : "only " + std::to_string(read) + " are left") << "\n";
            ++faults;
        } else {
            std::cout << argv[i] << ": " << written << " line feeds, all kept as " << (utf8 ? "UTF-8" : "code page 949")
                      << "\n";
        }
    }
    return faults == 0 ? 0 : 1;
}
