/* The floor for one exchange: the same dialogue as absval, with raw read and write calls
 * and no C++ run time. It is what the benchmark compares absval's start-up cost with. */
#include <unistd.h>

/* 정수를 입력하시오: */
static const char prompt[] = "\xC1\xA4\xBC\xF6\xB8\xA6 \xC0\xD4\xB7\xC2\xC7\xCF\xBD\xC3\xBF\xC0:";
/* 입력한 수 */
static const char lead_in[] = "\xC0\xD4\xB7\xC2\xC7\xD1 \xBC\xF6";
/* 의 절댓값은 */
static const char middle[] = "\xC0\xC7 \xC0\xFD\xB4\xF1\xB0\xAA\xC0\xBA";
/* 입니다 */
static const char closing[] = "\xC0\xD4\xB4\xCF\xB4\xD9\n";

static char input[4096];
static ssize_t input_end;
static ssize_t input_at;

/* Both indexes start at 0, so the first call reads. A byte comes back as 0 to 255, and -1 stands
   for the end or a failed read. No test in main matches -1, so main stops calling after the first
   one. */
static int next_byte(void)
{
    if (input_at == input_end) {
        input_end = read(0, input, sizeof input);
        input_at = 0;
        if (input_end <= 0)
            return -1;
    }
    return (unsigned char)input[input_at++];
}

static char *append(char *to, const char *text, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        *to++ = text[i];
    return to;
}

static char *append_decimal(char *to, long long value)
{
    /* Filled from the back, since division yields the last digit first; a long long needs at most
       19 digits and a sign. */
    char digits[24];
    char *first = digits + sizeof digits;
    /* Negating as unsigned keeps the lowest long long from overflowing. */
    unsigned long long magnitude = value < 0 ? 0ULL - (unsigned long long)value : (unsigned long long)value;
    /* The body runs once even for 0, which gives "0". */
    do {
        *--first = (char)('0' + (magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--first = '-';
    return append(to, first, (size_t)(digits + sizeof digits - first));
}

int main(void)
{
    if (write(1, prompt, sizeof prompt - 1) < 0)
        return 1;

    int c = next_byte();
    while (c == ' ' || (c >= '\t' && c <= '\r'))
        c = next_byte();
    const int negative = c == '-';
    if (c == '-' || c == '+')
        c = next_byte();
    long long num = 0;
    /* Stops once num passes 2147483648, so it reaches at most 21474836489 and cannot overflow. */
    for (; c >= '0' && c <= '9' && num <= 2147483648LL; c = next_byte())
        num = num * 10 + (c - '0');
    if (negative)
        num = -num;

    /* The three texts take 27 bytes and the two numbers at most 23. */
    char sentence[128];
    char *end = append(sentence, lead_in, sizeof lead_in - 1);
    end = append_decimal(end, num);
    end = append(end, middle, sizeof middle - 1);
    end = append_decimal(end, num < 0 ? -num : num);
    end = append(end, closing, sizeof closing - 1);
    return write(1, sentence, (size_t)(end - sentence)) < 0;
}
