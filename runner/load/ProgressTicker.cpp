/*
 * Runs a thread that calls text and writes the result once per period until destruction. The
 * thread starts inside the constructor's initializers and reads the other two members, so it must
 * stay declared after them.
 */
#include "runner/load/ProgressTicker.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

ProgressTicker::ProgressTicker(std::ostream& terminal, std::function<std::string()> text,
                               std::chrono::microseconds period, Lines lines)
    : terminal_(terminal), lines_(lines),
      drawing_([this, text = std::move(text), period](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any woken;
          std::unique_lock lock(mutex);
          // The predicate never holds, so only the period's end or a stop request ends the wait; a
          // stop need not sit out the period.
          const auto wait = [&] { woken.wait_for(lock, stop, period, [] { return false; }); };
          if (lines_ == Lines::Lasting)
              wait();
          while (!stop.stop_requested()) {
              if (lines_ == Lines::Lasting)
                  terminal_ << text() << std::endl;
              else
                  terminal_ << '\r' << text() << "\x1b[K" << std::flush;
              wait();
          }
      })
{
}

ProgressTicker::~ProgressTicker()
{
    // Joined before the wipe, or the thread could draw the line once more after it.
    drawing_.request_stop();
    drawing_.join();
    if (lines_ == Lines::Rewritten)
        terminal_ << "\r\x1b[K" << std::flush;
}
