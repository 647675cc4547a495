/*
 * Opens a batch output folder in four steps, each of which must succeed before the next: state,
 * path, opening, answer.
 */
#include "commands/open_batch_output_command.hpp"

#include "batch/open_batch_output.hpp"
#include "commands/call_support.hpp"
#include "model/binding/bind_argument.hpp"

namespace velloquin::commands {

void open_batch_output_command(framework::InvokeCall call) {
  auto state = read_state(call);
  if (!state) {
    answer_argument_error(call.reply, std::move(state.error()));
    return;
  }
  auto path = model::bind_argument<std::string>(call.command, "path", argument_tree(call.payload));
  if (!path) {
    answer_argument_error(call.reply, std::move(path.error()));
    return;
  }
  // The body gets the state as well as the path. Its failure is an AppError and is answered as an
  // object, unlike the two binding failures above.
  if (auto opened = batch::open_batch_output_body(**state, *path, call.app.opener()); !opened) {
    answer_error(call.reply, opened.error());
    return;
  }
  call.reply.resolve("null");
}

}  // namespace velloquin::commands
