// A named pipe that nothing writes, for tests of code that must refuse it
// without opening it: opening such a pipe for reading waits for a writer for
// ever. A guard stands in as that writer once a time limit has passed, so
// that code which does block ends (reading an empty pipe) and its test fails
// rather than hangs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class UnwrittenFifo {
public:
    explicit UnwrittenFifo(std::string path) : path(std::move(path)) { made = ::mkfifo(this->path.c_str(), 0644) == 0; }
    ~UnwrittenFifo() { ::unlink(path.c_str()); }
    UnwrittenFifo(const UnwrittenFifo&) = delete;
    UnwrittenFifo& operator=(const UnwrittenFifo&) = delete;

    bool exists() const { return made; }

    // Runs body; true when it had not returned after limitMs and the guard
    // had to open the pipe's other end (again and again, until body ends).
    bool blockedDuring(const std::function<void()>& body, int limitMs = 2000)
    {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        bool steppedIn = false;
        std::thread guard([&] {
            std::unique_lock<std::mutex> held(lock);
            if (ended.wait_for(held, std::chrono::milliseconds(limitMs), [&] { return done; })) {
                return;
            }
            steppedIn = true;
            while (!done) {
                held.unlock();
                // Succeeds only while a reader waits in its open; closing at
                // once gives that reader the end of the file.
                const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) {
                    ::close(writer);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                held.lock();
            }
        });
        body();
        {
            std::lock_guard<std::mutex> held(lock);
            done = true;
        }
        ended.notify_all();
        guard.join();
        return steppedIn;
    }

private:
    std::string path;
    bool made = false;
};
