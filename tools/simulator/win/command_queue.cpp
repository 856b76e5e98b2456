/*
 * Passes command lines from several threads to one consumer, in the order they were pushed. The
 * queue must outlive the detached reader, which keeps a reference to it.
 */
#include "command_queue.h"

#include <iostream>
#include <thread>

namespace qdx::sim {

void CommandQueue::push(std::string command) {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        commands_.push_back(std::move(command));
    }
    ready_.notify_one();
}

std::string CommandQueue::pop() {
    std::unique_lock<std::mutex> guard(lock_);
    // The condition is checked under the lock, so a push made before the wait is not missed and a
    // spurious wake-up does not reach front() on an empty deque.
    ready_.wait(guard, [this] { return !commands_.empty(); });
    std::string command = std::move(commands_.front());
    commands_.pop_front();
    return command;
}

void readCommandsFromStdin(CommandQueue& queue) {
    // Detached: it may be blocked in a read when the process ends.
    std::thread([&queue] {
        std::string line;
        while (std::getline(std::cin, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
                line.pop_back();
            }
            if (!line.empty()) {
                queue.push(line);
            }
        }
        queue.push("quit");
    }).detach();
}

} // namespace qdx::sim
