/*
 * Starts a pthread with a chosen stack size to run one function, names it, and joins it before
 * returning.
 */
#include "named_thread.h"

#include <pthread.h>

#include <cstring>

namespace orvane {
namespace {

void* thread_main(void* body) {
  (*static_cast<std::function<void()>*>(body))();
  return nullptr;
}

}  // namespace

framework::Result<void> run_on_thread(std::string_view name, size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
  // The thread gets a pointer to the local body. It stays valid because this function joins the
  // thread before returning.
  if (error == 0) error = pthread_create(&thread, &attributes, thread_main, &body);
  pthread_attr_destroy(&attributes);
  if (error != 0) return framework::fail(std::strerror(error));
  std::string short_name(name.substr(0, THREAD_NAME_BYTES));
  pthread_setname_np(thread, short_name.c_str());
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace orvane
