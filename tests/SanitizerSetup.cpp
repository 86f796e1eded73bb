// The test programs of an AddressSanitizer build, and the programs they
// start, run as tools/sanitized-run.sh runs the viewer: a leak report names
// only what the program itself lost.
//
// Mesa unloads its driver when the last display of a process goes, and the
// blocks the driver still held from its own globals are then reported as
// leaks of a module without a name. The driver is kept loaded here, and the
// programs a test starts get it preloaded (which the sanitizer allows once
// it no longer insists on coming first). D-Bus keeps a block of its own that
// no library frees (tools/lsan-suppressions.txt).
//
// Under ThreadSanitizer the races it reports inside the system's libraries
// it did not instrument are left out (tools/tsan-suppressions.txt), for the
// test programs and the programs they start.

#if defined(__SANITIZE_THREAD__)

#include <cstdlib>

extern "C" const char* __tsan_default_suppressions() {
    return "race:swrast_dri.so\nrace:libcpp-httplib.so\nrace:libSDL2-2.0.so\n";
}

namespace {

struct SanitizedRun {
    SanitizedRun() { ::setenv("TSAN_OPTIONS", "suppressions=" ZAVRA_TSAN_SUPPRESSIONS, 0); }
};

const SanitizedRun sanitizedRun;

}  // namespace

#elif defined(__SANITIZE_ADDRESS__)

#include <dlfcn.h>

#include <cstdlib>
#include <initializer_list>

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

struct SanitizedRun {
    SanitizedRun() {
        for (const char* driver :
             {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"}) {
            if (::dlopen(driver, RTLD_LAZY | RTLD_NODELETE) != nullptr) {
                ::setenv("LD_PRELOAD", driver, 0);
                break;
            }
        }
        ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 0);
        ::setenv("LSAN_OPTIONS", "suppressions=" ZAVRA_LSAN_SUPPRESSIONS ":print_suppressions=0", 0);
    }
};

const SanitizedRun sanitizedRun;

}  // namespace

#endif
