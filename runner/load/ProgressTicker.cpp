#include "runner/load/ProgressTicker.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

ProgressTicker::ProgressTicker(std::ostream& terminal, std::function<std::string()> text)
    : terminal_(terminal), drawing_([this, text = std::move(text)](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any woken;
          std::unique_lock lock(mutex);
          while (!stop.stop_requested()) {
              terminal_ << '\r' << text() << "\x1b[K" << std::flush;
              woken.wait_for(lock, stop, std::chrono::milliseconds(250), [] { return false; });
          }
      })
{
}

ProgressTicker::~ProgressTicker()
{
    drawing_.request_stop();
    drawing_.join();
    terminal_ << "\r\x1b[K" << std::flush;
}
