// The process entry of velloquin: start-up with the window as the front end.

#include <utility>

#include "framework/gtk/front_end.hpp"
#include "lib/run.hpp"

int main() {
  velloquin::framework::gtk::GtkFrontEnd window;
  velloquin::lib::RunOptions options;
  options.end_with_loop = true;
  return velloquin::lib::run(window, std::move(options));
}
