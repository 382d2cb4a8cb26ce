// The recorder's asynchronous task runtime: a multi-thread pool of a few workers that runs the
// streaming tasks and their message readers. Kept behind this small header so that only the
// units that really schedule work pay for the Asio headers.
#pragma once

#include <expected>
#include <memory>
#include <string>

namespace boost::asio { class thread_pool; }

namespace tallyrec {

class TaskRuntime {
 public:
  static std::expected<std::unique_ptr<TaskRuntime>, std::string> create();
  ~TaskRuntime();

  boost::asio::thread_pool& pool();
  // Stops the workers from taking new work; tasks still running are abandoned.
  void stop();

 private:
  explicit TaskRuntime(std::unique_ptr<boost::asio::thread_pool> pool);
  std::unique_ptr<boost::asio::thread_pool> pool_;
};

}  // namespace tallyrec
