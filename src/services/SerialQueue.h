#pragma once

// A serial work queue on a thread of its own: tasks run one at a time in submission order. It stands
// in for a serial dispatch queue, with `waitUntilIdle` as the synchronous barrier.
//
//     SerialQueue queue("pelto.autosave");
//     queue.async([] { writeFiles(); });
//     queue.waitUntilIdle();  // everything queued before this call has run
//
// Tasks must not throw; a task that does is logged and dropped so later tasks still run. Never call
// `waitUntilIdle` from a task of the same queue (it would wait for itself).

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace pelto {

class SerialQueue final {
public:
    /// Starts the queue's thread, named `label` (cut to the 15 characters Linux keeps).
    explicit SerialQueue(std::string label);
    /// Runs what is queued, then stops the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> task);
    /// Blocks until every task queued before the call has run.
    void waitUntilIdle();
    [[nodiscard]] const std::string& label() const { return label_; }

private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    std::uint64_t queued_ = 0;
    std::uint64_t done_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace pelto
