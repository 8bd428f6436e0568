#include "app.h"
#include "async/gobject_ptr.h"
#include "async/task.h"
#include "core/config/kiosk_options_provider.h"
#include "core/settings/announcement_notifier.h"
#include "core/settings/locale_notifier.h"
#include "core/settings/number_size_notifier.h"
#include "core/settings/palette_notifier.h"
#include "core/settings/theme_mode_notifier.h"
#include "embedding/pellora_embedding_abi.h"
#include "embedding/trace.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/monitoring/presentation/board_monitor_provider.h"
#include "providers/provider_container.h"
#include "secret_store/desktop_secret_store.h"
#include "secret_store/secret_store_plugin_api.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace pellora {

namespace {

// The view that started the library, held until the root widget is handed to it.
class RootHost {
 public:
  RootHost(GObject* view, void (*setRootWidget)(GObject*, GtkWidget*))
      : view_(async::retain(view)), setRootWidget_(setRootWidget) {}

  void present(GtkWidget* root) const { setRootWidget_(view_.get(), root); }

 private:
  async::GObjectPtr<GObject> view_;
  void (*setRootWidget_)(GObject*, GtkWidget*);
};

}  // namespace

// The entry routine: one provider graph, the stored session and the preferences restored in
// this order, each awaited, and only then the root view, so its first build sees the outcome.
async::Task<void> main(std::vector<std::string> arguments, RootHost host) {
  // The command line only says how the board runs on a wall; the end-to-end tests check that it
  // arrives intact.
  embedding::trace(
      "entry-arguments: " +
      nlohmann::json(arguments).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));

  // GTK was initialised by the host before the view started the library: nothing more to bind.
  // The command line says how the board runs on a wall (the kiosk options) and where its
  // metrics go, each read once, here; every other argument is the host's.
  const auto container =
      std::make_shared<providers::ProviderContainer>(std::vector<providers::Override>{
          kioskOptionsProvider.overrideWithValue(
              std::make_shared<KioskOptions>(KioskOptions::fromArguments(arguments))),
          monitoringSettingsProvider.overrideWithValue(
              std::make_shared<MonitoringSettings>(MonitoringSettings::fromArguments(arguments)))});
  // Before the sign-in state is first read: it reports from the start.
  container->read(boardMonitorProvider);

  // Each awaited before the next, so `container` outlives every call; providers are
  // identities that live for the program, passed by address.
  const auto initialize = [&container](const auto* provider) -> async::Task<void> {
    const auto notifier = container->notifier(*provider);
    co_await notifier->initialize();
  };
  co_await initialize(&authProvider);
  co_await initialize(&themeModeProvider);
  co_await initialize(&localeProvider);
  co_await initialize(&paletteProvider);
  co_await initialize(&numberSizeProvider);
  co_await initialize(&announcementProvider);

  GtkWidget* root = co_await App::build(container);
  host.present(root);
}

}  // namespace pellora

extern "C" __attribute__((visibility("default"))) int pellora_app_entry(
    const PelloraEmbedding* embedding) {
  if (embedding == nullptr || embedding->abi_version != PELLORA_EMBEDDING_ABI_VERSION) {
    g_warning("The view speaks another embedding version than this application library");
    return 1;
  }
  std::vector<std::string> arguments;
  for (const gchar* const* argument = embedding->arguments; argument && *argument; ++argument) {
    arguments.emplace_back(*argument);
  }
  // Plugins are registered before the view runs the entry, so the store is settled before the
  // first read.
  const auto* secretStore = static_cast<const PelloraSecretStorePluginApi*>(
      embedding->find_plugin(embedding->view, PELLORA_SECRET_STORE_PLUGIN_NAME));
  if (secretStore == nullptr) {
    g_warning("No secret-store plugin was registered; the token store uses libsecret directly");
  }
  pellora::secret_store::useSecretStorePlugin(secretStore);
  pellora::async::spawn(pellora::main(
      std::move(arguments), pellora::RootHost(embedding->view, embedding->set_root_widget)));
  return 0;
}

static_assert(std::is_same_v<decltype(&pellora_app_entry), PelloraAppEntry>);
