// Runs a program as a user would: its arguments as a list (no shell), its standard input from a
// text, its standard output and error captured, and how it ended told apart.
#pragma once

#include <string>
#include <vector>

struct ProcessOptions {
    std::string input;         // the program's standard input (empty: it reads end of file)
    bool merge_output = false; // standard error goes into `out` as well, in the order written
    bool pass_output = false;  // output goes to this process's own streams, not captured
};

struct ProcessResult {
    int code = -1;       // exit code; -1 when it did not exit (killed, or never started)
    int signal = 0;      // the signal that killed it, 0 when it was not killed
    bool started = true; // false when the program could not be started at all
    std::string out;     // standard output (with standard error under merge_output)
    std::string err;     // standard error; says why when the program could not be started
};

// Starts args[0] (a path, or a name looked up in PATH) with args as its argument list and the
// current environment, and waits for it.
ProcessResult run_process(const std::vector<std::string> &args, const ProcessOptions &options = {});

// How the process ended, for failure messages: "exit code 3", "killed by signal 11
// (Segmentation fault)" or "not started: ...".
std::string process_ending(const ProcessResult &result);
