// A stand-in for a screen reader, run by the tests as a process of its own on the test's AT-SPI
// bus (AT_SPI_BUS_ADDRESS): it calls into the program under test, which must keep its main loop
// running meanwhile. One line of output per finding, tab-separated.
//
//   atspi_probe watch             prints "ready", then "showing ROLE NAME PID" for every object
//                                 that starts showing, until killed
//   atspi_probe tree PID          prints "DEPTH ROLE NAME STATES" for every object of the program
//   atspi_probe press PID ROLE NAME
//                                 does the first action of the first such object, prints
//                                 "pressed 1" (done) or "pressed 0" (refused) or "missing"

#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string roleOf(AtspiAccessible* object) {
  gchar* role = atspi_accessible_get_role_name(object, nullptr);
  std::string text = role ? role : "";
  g_free(role);
  return text;
}

std::string nameOf(AtspiAccessible* object) {
  gchar* name = atspi_accessible_get_name(object, nullptr);
  std::string text = name ? name : "";
  g_free(name);
  return text;
}

std::string statesOf(AtspiAccessible* object) {
  AtspiStateSet* set = atspi_accessible_get_state_set(object);
  GArray* states = atspi_state_set_get_states(set);
  std::string text;
  for (guint i = 0; i < states->len; ++i) {
    const auto state = g_array_index(states, AtspiStateType, i);
    gchar* name = g_enum_to_string(ATSPI_TYPE_STATE_TYPE, state);
    std::string full = name;
    g_free(name);
    // ATSPI_STATE_MODAL -> modal
    const std::string prefix = "ATSPI_STATE_";
    if (full.rfind(prefix, 0) == 0) full = full.substr(prefix.size());
    for (char& c : full) c = static_cast<char>(g_ascii_tolower(c));
    text += (text.empty() ? "" : ",") + full;
  }
  g_array_free(states, TRUE);
  g_object_unref(set);
  return text;
}

AtspiAccessible* application(int pid) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  const int count = atspi_accessible_get_child_count(desktop, nullptr);
  for (int i = 0; i < count; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (app && static_cast<int>(atspi_accessible_get_process_id(app, nullptr)) == pid) {
      g_object_unref(desktop);
      return app;
    }
    if (app) g_object_unref(app);
  }
  g_object_unref(desktop);
  return nullptr;
}

void printTree(AtspiAccessible* object, int depth) {
  std::printf("%d\t%s\t%s\t%s\n", depth, roleOf(object).c_str(), nameOf(object).c_str(),
              statesOf(object).c_str());
  const int count = atspi_accessible_get_child_count(object, nullptr);
  for (int i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
    if (!child) continue;
    printTree(child, depth + 1);
    g_object_unref(child);
  }
}

AtspiAccessible* find(AtspiAccessible* object, const std::string& role, const std::string& name) {
  if (roleOf(object) == role && nameOf(object) == name)
    return ATSPI_ACCESSIBLE(g_object_ref(object));
  const int count = atspi_accessible_get_child_count(object, nullptr);
  for (int i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
    if (!child) continue;
    AtspiAccessible* found = find(child, role, name);
    g_object_unref(child);
    if (found) return found;
  }
  return nullptr;
}

void onShowing(AtspiEvent* event, void*) {
  if (!event->detail1 || !event->source) return;
  const int pid = static_cast<int>(atspi_accessible_get_process_id(event->source, nullptr));
  std::printf("showing\t%s\t%s\t%d\n", roleOf(event->source).c_str(), nameOf(event->source).c_str(),
              pid);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || atspi_init() < 0) return 2;
  const std::string mode = argv[1];
  if (mode == "watch") {
    AtspiEventListener* listener = atspi_event_listener_new(onShowing, nullptr, nullptr);
    if (!atspi_event_listener_register(listener, "object:state-changed:showing", nullptr)) {
      return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    atspi_event_main();
    return 0;
  }
  if (argc < 3) return 2;
  AtspiAccessible* app = application(std::atoi(argv[2]));
  if (!app) {
    std::printf("no application\n");
    return 1;
  }
  if (mode == "tree") {
    printTree(app, 0);
  } else if (mode == "press" && argc == 5) {
    AtspiAccessible* target = find(app, argv[3], argv[4]);
    if (!target) {
      std::printf("missing\n");
    } else {
      AtspiAction* action = atspi_accessible_get_action_iface(target);
      const gboolean done = action ? atspi_action_do_action(action, 0, nullptr) : FALSE;
      std::printf("pressed\t%d\n", done ? 1 : 0);
      if (action) g_object_unref(action);
      g_object_unref(target);
    }
  } else {
    return 2;
  }
  std::fflush(stdout);
  g_object_unref(app);
  return 0;
}
