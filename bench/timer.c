/* Times programs side by side: in each of ROUNDS rounds it starts every PROGRAM in turn BATCH
 * times, with INPUT on standard input, standard output to /dev/null and an empty environment.
 * Prints each program's median time a run over the rounds, and its ratio to the first one's.
 * Usage: timer ROUNDS BATCH INPUT PROGRAM...   (compiled with -D_POSIX_C_SOURCE=200809L) */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>

enum { max_programs = 8, max_rounds = 1000 };

static double seconds_now(void)
{
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        perror("timer: clock_gettime");
        exit(1);
    }
    return (double)now.tv_sec + ((double)now.tv_nsec / 1e9);
}

/* Seconds for one run of program, the mean of batch runs; negative when a run fails. */
static double time_batch(char *program, int batch, const posix_spawn_file_actions_t *actions)
{
    char *argv[] = {program, NULL};
    char *envp[] = {NULL};
    const double start = seconds_now();
    for (int i = 0; i < batch; ++i) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, program, actions, NULL, argv, envp) != 0 || waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return -1;
    }
    return (seconds_now() - start) / batch;
}

/* text as a count from 1 to most; 0 when it is not one. */
static int count_of(const char *text, int most)
{
    char *end = NULL;
    const long count = strtol(text, &end, 10);
    return *end == '\0' && count >= 1 && count <= most ? (int)count : 0;
}

static int by_value(const void *a, const void *b)
{
    const double x = *(const double *)a;
    const double y = *(const double *)b;
    return (x > y) - (x < y);
}

static double times[max_programs][max_rounds];

int main(int argc, char **argv)
{
    const int rounds = argc > 4 ? count_of(argv[1], max_rounds) : 0;
    const int batch = argc > 4 ? count_of(argv[2], 1000000) : 0;
    const int programs = argc - 4;
    if (rounds == 0 || batch == 0 || programs > max_programs) {
        (void)fputs("usage: timer ROUNDS BATCH INPUT PROGRAM...   (at most 1000 rounds and 8 programs)\n", stderr);
        return 2;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, argv[3], O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

    for (int round = 0; round < rounds; ++round)
        for (int p = 0; p < programs; ++p) {
            times[p][round] = time_batch(argv[4 + p], batch, &actions);
            if (times[p][round] < 0) {
                (void)fprintf(stderr, "timer: %s did not run to status 0\n", argv[4 + p]);
                return 1;
            }
        }

    double first = 0;
    for (int p = 0; p < programs; ++p) {
        qsort(times[p], (size_t)rounds, sizeof times[p][0], by_value);
        const double median = times[p][rounds / 2];
        if (p == 0)
            first = median;
        printf("%-28s %7.1f us a run  %5.2fx\n", argv[4 + p], median * 1e6, median / first);
    }
    posix_spawn_file_actions_destroy(&actions);
    return 0;
}
