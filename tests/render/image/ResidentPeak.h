#pragma once

// How much resident memory a piece of work costs at its peak, for the tests that check that a picture
// costs about its thumbnail on the roads a user takes: the kernel's high-water mark of this process is
// reset to where it stands, the work runs, and the mark is read again. Work on other threads of the
// process counts too, so the bounds the tests give leave room for it.

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace pelto::residentpeak {

/// "VmRSS" or "VmHWM" of this process, in KiB; -1 when the kernel does not say.
inline long statusKiB(const char* field) {
    long kib = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::string pattern = std::string(field) + ": %ld kB";
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, pattern.c_str(), &kib) == 1)
                break;
        std::fclose(status);
    }
    return kib;
}

/// How far the resident memory of this process rose above where it stood while `work` ran, at its
/// peak, in MiB; -1 when the kernel keeps no mark to reset. The heap's free pages are given back first,
/// so that a buffer the heap finds room for counts as much as a new one.
inline long growthMiB(const std::function<void()>& work) {
    ::malloc_trim(0);
    const long before = statusKiB("VmRSS");
    if (before < 0 || !(std::ofstream("/proc/self/clear_refs") << "5"))
        return -1;
    work();
    return (statusKiB("VmHWM") - before) / 1024;
}

} // namespace pelto::residentpeak
