// Writes lines of "y" to standard output without end, 128 KiB at a time: the harness's program
// that writes past the output cap, which its first write does at once, however loaded the machine.
#include <windows.h>

#include <array>

int main()
{
    static std::array<char, std::size_t{128} << 10> block;
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = i % 2 == 0 ? 'y' : '\n';
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    while (WriteFile(out, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) != 0)
        written = 0;
    return 1; // the output was closed
}
