// Runs a program as a user would and captures its exit code, standard output and error.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the program with its standard output and error redirected to temporary files. It waits
// for the program to end and only then reads them back into the result. Files, unlike pipes, do
// not fill up and block the program while nobody reads.
extern char **environ;

struct ProcessResult {
    int code = -1; // exit code, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

inline std::string slurp(std::FILE *f) {
    std::string text;
    // The child wrote through the same file offset, which now stands at the end.
    std::rewind(f);
    int c;
    while ((c = std::fgetc(f)) != EOF) text += char(c);
    return text;
}

inline ProcessResult run_process(const std::vector<std::string> &args) {
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ProcessResult result;
    pid_t pid;
    // argv[0] has to be a path, since PATH is not searched. If the start fails, code stays -1.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = slurp(out);
    result.err = slurp(err);
    std::fclose(out);
    std::fclose(err);
    return result;
}
