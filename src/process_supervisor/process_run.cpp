/*
 * Renders a failed run as short text; an Io failure that carries no error comes out as "Io()".
 */
#include "process_supervisor/process_run.hpp"

namespace velloquin::process_supervisor {

std::string ProcessRunError::diagnostic() const {
  switch (kind) {
    case Kind::Cancelled:
      return "Cancelled";
    case Kind::TimedOut:
      return "TimedOut";
    case Kind::Io:
      break;
  }
  return "Io(" + io_text() + ")";
}

}  // namespace velloquin::process_supervisor
