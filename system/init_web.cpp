// s_windows_init on the web: the command line, the input state, the failure handler and the
// page's events. There is one thread, so everything runs on the "main" one.
#include "system/failure.h"
#include "system/panic.h"
#include "system/system.h"
#include "system/system_web.h"

bool s_on_main_thread() {
    return true;
}

void s_windows_init(int argc, char **argv) {
    s_set_panic_handler(s_fail);
    s_input_init(argc, argv);
    s_events_init();
}
