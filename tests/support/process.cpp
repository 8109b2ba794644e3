// Runs a program with posix_spawn; its input and output go through anonymous temporary files, so
// no pipe can fill up and stall either side.
#include "tests/support/process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; it is passed on as the child's environment.
extern char **environ;

namespace {

std::string slurp(std::FILE *f) {
    std::string text;
    // The child shares this file's offset, so after its writes the position is at the end of the
    // output.
    std::rewind(f);
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
    return text;
}

// Closes the files it holds, whichever way run_process leaves.
struct Files {
    // A stream that was not opened stays null and is skipped. Closing a tmpfile also deletes it.
    std::FILE *in = nullptr, *out = nullptr, *err = nullptr;
    ~Files() {
        for (std::FILE *f : {in, out, err})
            if (f) std::fclose(f);
    }
};

// Leaves code at -1 and signal at 0, so only `started` and `err` tell this result from one without
// an exit status.
ProcessResult not_started(const std::string &program, const std::string &why) {
    ProcessResult result;
    result.started = false;
    result.err = "run_process: cannot start " + program + ": " + why + "\n";
    return result;
}

} // namespace

ProcessResult run_process(const std::vector<std::string> &args, const ProcessOptions &options) {
    if (args.empty()) return not_started("(nothing)", "no program named");
    Files files;
    files.in = std::tmpfile();
    if (!options.pass_output) {
        files.out = std::tmpfile();
        files.err = options.merge_output ? nullptr : std::tmpfile();
    }
    if (!files.in ||
        (!options.pass_output && (!files.out || (!options.merge_output && !files.err))))
        return not_started(args[0], std::string("no temporary file: ") + std::strerror(errno));
    // The flush matters: the child reads the descriptor and would not see bytes still in our stdio
    // buffer.
    if (std::fwrite(options.input.data(), 1, options.input.size(), files.in) !=
            options.input.size() ||
        std::fflush(files.in) != 0)
        return not_started(args[0], "cannot write its standard input");
    // The child inherits the offset too; without the rewind it would begin at end of file.
    std::rewind(files.in);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fileno(files.in), 0);
    if (files.out) {
        posix_spawn_file_actions_adddup2(&actions, fileno(files.out), 1);
        // When merging, 1 and 2 are duplicates of one open file with one offset, so the writes
        // follow each other instead of overwriting.
        posix_spawn_file_actions_adddup2(&actions, fileno(files.err ? files.err : files.out), 2);
    }
    std::vector<char *> argv;
    // The pointers lead into `args`, which outlives the call. The list must end with a null
    // pointer.
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawnp returns the error number instead of setting errno, hence strerror(failed)
    // below.
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return not_started(args[0], std::strerror(failed));

    int status = 0;
    pid_t waited;
    // A signal handled by this process can interrupt the wait; the child is still there, so wait
    // again.
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    ProcessResult result;
    if (waited < 0) {
        result.err = "run_process: lost " + args[0] + ": " + std::strerror(errno) + "\n";
        return result;
    }
    // Exit and death by signal exclude each other, so a killed child keeps code -1.
    if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    if (files.out) result.out = slurp(files.out);
    if (files.err) result.err = slurp(files.err);
    return result;
}

std::string process_ending(const ProcessResult &result) {
    // Must be asked first: a program that did not start also has signal 0 and code -1, and would
    // read as "no exit status".
    if (!result.started) return "not started: " + result.err;
    if (result.signal)
        return "killed by signal " + std::to_string(result.signal) + " (" +
               strsignal(result.signal) + ")";
    if (result.code < 0) return "no exit status";
    return "exit code " + std::to_string(result.code);
}
