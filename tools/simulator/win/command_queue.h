#pragma once
// Control commands from standard input, from the parent watch and from the
// adaptors' own faults, handled one at a time by the main thread.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace qdx::sim {

class CommandQueue {
  public:
    void push(std::string command);
    std::string pop(); // waits for one

  private:
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::string> commands_;
};

// Starts a detached reader of standard input: one command per line, "quit" at
// end of input.
void readCommandsFromStdin(CommandQueue& queue);

} // namespace qdx::sim
