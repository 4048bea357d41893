// absval: asks for an integer and answers with the number and its absolute value.
#include <cstdio>
#include <iostream>

namespace {

// The texts are bytes in the console's encoding, written out unchanged.
#ifdef ABSVAL_UTF8
// 정수를 입력하시오:
constexpr char prompt[] =
    "\xEC\xA0\x95\xEC\x88\x98\xEB\xA5\xBC \xEC\x9E\x85\xEB\xA0\xA5\xED\x95\x98\xEC\x8B\x9C\xEC\x98\xA4:";
// 입력한 수
constexpr char lead_in[] = "\xEC\x9E\x85\xEB\xA0\xA5\xED\x95\x9C \xEC\x88\x98";
// 의 절댓값은
constexpr char middle[] = "\xEC\x9D\x98 \xEC\xA0\x88\xEB\x8C\x93\xEA\xB0\x92\xEC\x9D\x80";
// 입니다
constexpr char closing[] = "\xEC\x9E\x85\xEB\x8B\x88\xEB\x8B\xA4\n";
// 입력된 정수가 없습니다
constexpr char no_integer[] =
    "\xEC\x9E\x85\xEB\xA0\xA5\xEB\x90\x9C \xEC\xA0\x95\xEC\x88\x98\xEA\xB0\x80 \xEC\x97\x86\xEC\x8A\xB5\xEB\x8B\x88\xEB\x8B\xA4\n";
// 입력한 값이 정수가 아닙니다
constexpr char not_an_integer[] =
    "\xEC\x9E\x85\xEB\xA0\xA5\xED\x95\x9C \xEA\xB0\x92\xEC\x9D\xB4 \xEC\xA0\x95\xEC\x88\x98\xEA\xB0\x80 \xEC\x95\x84\xEB\x8B\x99\xEB\x8B\x88\xEB\x8B\xA4\n";
// 입력한 수가 범위(-2147483648~2147483647)를 벗어났습니다
constexpr char out_of_range[] =
    "\xEC\x9E\x85\xEB\xA0\xA5\xED\x95\x9C \xEC\x88\x98\xEA\xB0\x80 \xEB\xB2\x94\xEC\x9C\x84(-2147483648~2147483647)\xEB\xA5\xBC \xEB\xB2\x97\xEC\x96\xB4\xEB\x82\xAC\xEC\x8A\xB5\xEB\x8B\x88\xEB\x8B\xA4\n";
// 입력을 읽을 수 없습니다
constexpr char read_failed[] =
    "\xEC\x9E\x85\xEB\xA0\xA5\xEC\x9D\x84 \xEC\x9D\xBD\xEC\x9D\x84 \xEC\x88\x98 \xEC\x97\x86\xEC\x8A\xB5\xEB\x8B\x88\xEB\x8B\xA4\n";
// 결과를 출력할 수 없습니다
constexpr char write_failed[] =
    "\xEA\xB2\xB0\xEA\xB3\xBC\xEB\xA5\xBC \xEC\xB6\x9C\xEB\xA0\xA5\xED\x95\xA0 \xEC\x88\x98 \xEC\x97\x86\xEC\x8A\xB5\xEB\x8B\x88\xEB\x8B\xA4\n";
#else
// 정수를 입력하시오:
constexpr char prompt[] = "\xC1\xA4\xBC\xF6\xB8\xA6 \xC0\xD4\xB7\xC2\xC7\xCF\xBD\xC3\xBF\xC0:";
// 입력한 수
constexpr char lead_in[] = "\xC0\xD4\xB7\xC2\xC7\xD1 \xBC\xF6";
// 의 절댓값은
constexpr char middle[] = "\xC0\xC7 \xC0\xFD\xB4\xF1\xB0\xAA\xC0\xBA";
// 입니다
constexpr char closing[] = "\xC0\xD4\xB4\xCF\xB4\xD9\n";
// 입력된 정수가 없습니다
constexpr char no_integer[] = "\xC0\xD4\xB7\xC2\xB5\xC8 \xC1\xA4\xBC\xF6\xB0\xA1 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9\n";
// 입력한 값이 정수가 아닙니다
constexpr char not_an_integer[] =
    "\xC0\xD4\xB7\xC2\xC7\xD1 \xB0\xAA\xC0\xCC \xC1\xA4\xBC\xF6\xB0\xA1 \xBE\xC6\xB4\xD5\xB4\xCF\xB4\xD9\n";
// 입력한 수가 범위(-2147483648~2147483647)를 벗어났습니다
constexpr char out_of_range[] =
    "\xC0\xD4\xB7\xC2\xC7\xD1 \xBC\xF6\xB0\xA1 \xB9\xFC\xC0\xA7(-2147483648~2147483647)\xB8\xA6 \xB9\xFE\xBE\xEE\xB3\xB5\xBD\xC0\xB4\xCF\xB4\xD9\n";
// 입력을 읽을 수 없습니다
constexpr char read_failed[] = "\xC0\xD4\xB7\xC2\xC0\xBB \xC0\xD0\xC0\xBB \xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9\n";
// 결과를 출력할 수 없습니다
constexpr char write_failed[] =
    "\xB0\xE1\xB0\xFA\xB8\xA6 \xC3\xE2\xB7\xC2\xC7\xD2 \xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9\n";
#endif

} // namespace

int main()
{
    int num = 0;

    std::cout << prompt;
    std::cin >> num;
    // The stream ends an extraction alike at the end of the input and at a failed read (EIO,
    // EAGAIN on a non-blocking input, a closed descriptor); the C library's stdin, which it
    // reads through, keeps them apart.
    const bool input_failed = std::ferror(stdin) != 0;
    const bool read_number = !input_failed && !std::cin.fail();
    if (input_failed) {
        std::cerr << read_failed;
    } else if (read_number) {
        // Widened, so that -2147483648 has an absolute value too.
        const long long absolute = num < 0 ? -static_cast<long long>(num) : num;
        std::cout << lead_in << num << middle << absolute << closing;
    } else if (num != 0) {
        // A failed extraction leaves the nearest limit when the digits overflow, 0 otherwise.
        std::cerr << out_of_range;
    } else if (std::cin.eof()) {
        std::cerr << no_integer;
    } else {
        std::cerr << not_an_integer;
    }

    if (!std::cout.flush()) {
        std::cerr << write_failed;
        return 1;
    }
    return read_number ? 0 : 1;
}
