#include "my_application.h"

int main(int argc, char** argv) {
  // The board draws with cairo only. Without this GDK probes OpenGL when it opens the display,
  // which loads the GL driver (on a machine without a GPU, Mesa's software one and LLVM): tens of
  // megabytes and a slower start for nothing. A value the user set wins.
  g_setenv("GDK_GL", "disable", FALSE);
  g_autoptr(MyApplication) app = my_application_new();
  return g_application_run(G_APPLICATION(app), argc, argv);
}
