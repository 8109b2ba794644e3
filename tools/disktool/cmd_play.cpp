// disktool play: the maker's loop (paint, play, paint). The disk is assembled with the Linux
// engine into a folder of its own under the temporary folder, played from there with the options
// given, and the folder removed after, also when the play is ended by Ctrl+C or a signal.
#include "tools/disktool/assemble.h"
#include "tools/disktool/disktool.h"

#include "system/panic.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

volatile sig_atomic_t child = 0;
volatile sig_atomic_t stopped = 0; // a signal that came before the program started

const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Ctrl+C reaches the whole process group, the program too (the terminal sends it: SI_KERNEL); a
// signal sent to disktool alone is passed on. Either way disktool waits for the program to end,
// then cleans up. One that comes before the program starts ends the play before it.
void pass_on(int sig, siginfo_t *info, void *) {
    if (child <= 0)
        stopped = sig;
    else if (info->si_code <= 0)
        kill(child, sig);
}

void handle_signals(bool on) {
    struct sigaction act {};
    sigemptyset(&act.sa_mask);
    if (on) {
        act.sa_sigaction = pass_on;
        act.sa_flags = SA_SIGINFO;
    } else {
        act.sa_handler = SIG_DFL;
    }
    for (int sig : signals) sigaction(sig, &act, nullptr);
}

// The Linux engine: given, or in the maker's kit beside disktool (engines/linux-x86_64/korvath
// with its lib/), or in the build disktool was built in (player/korvath).
std::string find_engine(const std::string &given) {
    if (!given.empty()) return given;
    std::error_code ec;
    fs::path self = tool_folder();
    for (fs::path p :
         {self / "engines" / "linux-x86_64" / "korvath", self / ".." / ".." / "player" / "korvath"})
        if (fs::is_regular_file(p, ec)) return p.lexically_normal().string();
    s_panic("play: no Linux engine beside disktool (%s/engines/linux-x86_64/korvath) nor in its "
            "build; give one with --engine FILE",
            self.c_str());
}

} // namespace

int cmd_play(int argc, char **argv) {
    const char *usage = "usage: disktool play DISK [--engine FILE] [--pictures DIR] [--] "
                        "[PROGRAM OPTION...]";
    if (argc < 2 || argv[1][0] == '-') return tool_fail(usage);
    std::string engine, pictures;
    int i = 2;
    for (; i < argc; i++) {
        if (!std::strcmp(argv[i], "--")) {
            i++;
            break;
        }
        std::string *value = !std::strcmp(argv[i], "--engine")     ? &engine
                             : !std::strcmp(argv[i], "--pictures") ? &pictures
                                                                   : nullptr;
        if (!value) break; // the program's options begin
        if (i + 1 == argc) return tool_fail(usage);
        *value = argv[++i];
    }
    engine = find_engine(engine);

    handle_signals(true);
    DiskParts parts;
    if (int code = disk_parts(argv[1], pictures, parts)) return code;
    if (stopped) return 128 + stopped;
    std::string pattern = (fs::temp_directory_path() / "korvath-play-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        s_panic("play: cannot make a folder for the disk: %s", std::strerror(errno));
    struct Gone {
        fs::path path;
        ~Gone() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } gone{pattern};
    fs::path folder = gone.path / "disk";
    disk_write(parts, DiskPlatform::Linux, engine, folder.string());

    std::string program = (folder / "korvath").string();
    std::vector<char *> args = {program.data()};
    for (; i < argc; i++) args.push_back(argv[i]);
    args.push_back(nullptr);
    std::fflush(nullptr);
    // Held from here until the program's id is known, so none is lost in between.
    sigset_t hold, before;
    sigemptyset(&hold);
    for (int sig : signals) sigaddset(&hold, sig);
    sigprocmask(SIG_BLOCK, &hold, &before);
    if (stopped) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return 128 + stopped;
    }
    pid_t pid = fork();
    if (pid < 0) {
        int error = errno;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        s_panic("play: cannot start %s: %s", program.c_str(), std::strerror(error));
    }
    if (pid == 0) {
        handle_signals(false);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (chdir(folder.c_str()) == 0) execv(program.c_str(), args.data());
        std::fprintf(stderr, "disktool: play: cannot start %s: %s\n", program.c_str(),
                     std::strerror(errno));
        _exit(127);
    }
    child = pid;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    child = 0;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
