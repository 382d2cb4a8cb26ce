#include "runtime.h"

#include <boost/asio/thread_pool.hpp>
#include <exception>

namespace tallyrec {
namespace {

// A recording's streaming task and its message reader take turns on one strand, and a worker
// is held while the task joins its capture thread at the end; four workers leave room for a
// second recording whose task is still finishing. More threads would only spread the few
// wake-ups a second over more stacks.
constexpr std::size_t WORKER_THREADS = 4;

}  // namespace

TaskRuntime::TaskRuntime(std::unique_ptr<boost::asio::thread_pool> pool) : pool_(std::move(pool)) {}

TaskRuntime::~TaskRuntime() = default;

std::expected<std::unique_ptr<TaskRuntime>, std::string> TaskRuntime::create() {
  try {
    return std::unique_ptr<TaskRuntime>(new TaskRuntime(std::make_unique<boost::asio::thread_pool>(WORKER_THREADS)));
  } catch (const std::exception& error) {
    return std::unexpected(error.what());
  }
}

boost::asio::thread_pool& TaskRuntime::pool() { return *pool_; }

void TaskRuntime::stop() { pool_->stop(); }

}  // namespace tallyrec
