// The process entry of velloquin: start-up with the window as the front end.

#include "framework/gtk/front_end.hpp"
#include "lib/run.hpp"

int main() {
  velloquin::framework::gtk::GtkFrontEnd window;
  return velloquin::lib::run(window);
}
