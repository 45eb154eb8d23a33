#include "engine/process/sidebyside.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace Engine {

bool runSideBySide(int count, int workers, const std::function<bool(int)> &job)
{
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::exception_ptr thrown;
    const auto work = [&] {
        for (int i = next++; i < count && !failed; i = next++) {
            try {
                if (!job(i))
                    failed = true;
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!thrown)
                    thrown = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int worker = 1; worker < std::min(workers, count); ++worker)
        threads.emplace_back(work);
    work();
    for (std::thread &thread : threads)
        thread.join();
    if (thrown)
        std::rethrow_exception(thrown);
    return !failed;
}

} // namespace Engine
