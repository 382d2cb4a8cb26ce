#include "runtime.h"

#include <boost/asio/thread_pool.hpp>
#include <exception>

namespace tallyrec {

TaskRuntime::TaskRuntime(std::unique_ptr<boost::asio::thread_pool> pool) : pool_(std::move(pool)) {}

TaskRuntime::~TaskRuntime() = default;

std::expected<std::unique_ptr<TaskRuntime>, std::string> TaskRuntime::create() {
  try {
    return std::unique_ptr<TaskRuntime>(new TaskRuntime(std::make_unique<boost::asio::thread_pool>()));
  } catch (const std::exception& error) {
    return std::unexpected(error.what());
  }
}

boost::asio::thread_pool& TaskRuntime::pool() { return *pool_; }

void TaskRuntime::stop() { pool_->stop(); }

}  // namespace tallyrec
