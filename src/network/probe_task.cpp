/*
 * Turns the exception that ended a probe task into one line of text, by rethrowing it to learn its
 * type.
 */
#include "network/probe_task.h"

#include <stdexcept>

namespace tavro::network {

std::string describe_task_failure(std::exception_ptr failure) {
  try {
    // `failure` must hold an exception: rethrowing a null exception_ptr is undefined behaviour.
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return std::string{"task ended by an exception: "} + error.what();
  } catch (...) {
    return "task ended by an unknown exception";
  }
}

}  // namespace tavro::network
