#pragma once

// Runs a body on a thread with a stack of a chosen size, a guard page below it, and reports how much
// of that stack the body touched. Recursive walks (layout, rendering, export) must stay inside the
// smallest stack a worker thread may have; a walk that does not ends the test process at the guard
// page instead of writing past the stack.
//
//     const std::size_t used = testing::runOnStack(512 * 1024, [&] { walk(doc); });

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>

namespace pelto::testing {

/// How much larger the build's frames are than an optimised build's: AddressSanitizer pads every
/// local with red zones and keeps locals whose address escapes on the stack.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t stackFrameFactor = 4;
#else
inline constexpr std::size_t stackFrameFactor = 1;
#endif

/// The smallest stack a worker thread of the program may run a walk on, in this build.
inline constexpr std::size_t workerStackBytes = 512 * 1024 * stackFrameFactor;

/// Runs `body` to its end on a new thread whose stack is `bytes` long (a multiple of the page size)
/// and returns the bytes of that stack it wrote, the thread's own start-up included. An exception
/// thrown by the body is thrown again here.
inline std::size_t runOnStack(std::size_t bytes, const std::function<void()>& body) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t total = bytes + page;
    void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        throw std::runtime_error("no memory for a test stack");
    ::mprotect(base, page, PROT_NONE); // the stack grows down onto this page
    auto* stack = static_cast<unsigned char*>(base) + page;
    constexpr unsigned char paint = 0xA5;
    std::memset(stack, paint, bytes);

    struct Call {
        const std::function<void()>* body;
        std::exception_ptr error;
    } call{&body, nullptr};
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstack(&attributes, stack, bytes);
    pthread_t thread;
    const int started = ::pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            auto* c = static_cast<Call*>(argument);
            try {
                (*c->body)();
            } catch (...) {
                c->error = std::current_exception();
            }
            return nullptr;
        },
        &call);
    ::pthread_attr_destroy(&attributes);
    if (started == 0)
        ::pthread_join(thread, nullptr);

    std::size_t untouched = 0;
    while (untouched < bytes && stack[untouched] == paint)
        ++untouched;
    ::munmap(base, total);
    if (started != 0)
        throw std::runtime_error("could not start a thread with a test stack");
    if (call.error)
        std::rethrow_exception(call.error);
    return bytes - untouched;
}

} // namespace pelto::testing
