/*
 * Carries calls from a C function table to a C++ secret store and brings the results back as
 * GTasks. An entry point makes a task, starts the store's coroutine and spawns a wrapper that
 * awaits it and settles the task. The caller's callback then gives that task to the finish
 * function, which hands out the value or the error.
 */
#include "secret_store/secret_store_plugin.h"

#include "async/glib_error.h"
#include "async/task.h"
#include "secret_store/libsecret_secret_store.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace {

using pellora::async::GlibError;
using pellora::async::Task;
using pellora::secret_store::LibsecretSecretStore;

// Built at the first call, so registering the table alone creates no schema.
LibsecretSecretStore& store() {
  static LibsecretSecretStore instance;
  return instance;
}

// Keeps a GlibError's domain and code so that the C caller can match on them; other exceptions
// become G_IO_ERROR_FAILED. The text goes through "%s" because a percent sign in it must not be
// read as a format.
void returnError(GTask* task, const std::exception& error) {
  if (const auto* glibError = dynamic_cast<const GlibError*>(&error)) {
    g_task_return_new_error(task, glibError->domain, glibError->code, "%s", glibError->what());
  } else {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", error.what());
  }
}

// Each runs one operation of the store and reports its end to `task`, then drops the task.

Task<void> complete(Task<void> operation, GTask* task) {
  try {
    co_await std::move(operation);
    g_task_return_boolean(task, TRUE);
  } catch (const std::exception& error) {
    returnError(task, error);
  }
  g_object_unref(task);
}

Task<void> completeRead(Task<std::optional<std::string>> operation, GTask* task) {
  try {
    auto text = co_await std::move(operation);
    if (text) {
      // The task owns this copy until finishRead takes it; g_free runs if nobody does.
      g_task_return_pointer(task, g_strndup(text->data(), text->size()), g_free);
    } else {
      g_task_return_pointer(task, nullptr, nullptr);
    }
  } catch (const std::exception& error) {
    returnError(task, error);
  }
  g_object_unref(task);
}

void writeEntry(const gchar* key, const gchar* value, GCancellable* cancellable,
                GAsyncReadyCallback callback, gpointer user_data) {
  GTask* task = g_task_new(nullptr, cancellable, callback, user_data);
  // The std::string parameters copy key and value here, so the caller may free both once this
  // returns.
  pellora::async::spawn(complete(store().write(key, value), task));
}

void readEntry(const gchar* key, GCancellable* cancellable, GAsyncReadyCallback callback,
               gpointer user_data) {
  GTask* task = g_task_new(nullptr, cancellable, callback, user_data);
  pellora::async::spawn(completeRead(store().read(key), task));
}

gchar* finishRead(GAsyncResult* result, GError** error) {
  return static_cast<gchar*>(g_task_propagate_pointer(G_TASK(result), error));
}

void removeEntries(const gchar* key, GCancellable* cancellable, GAsyncReadyCallback callback,
                   gpointer user_data) {
  GTask* task = g_task_new(nullptr, cancellable, callback, user_data);
  // The null test comes first because a std::string cannot be made from a null pointer.
  pellora::async::spawn(complete(key != nullptr ? store().remove(key) : store().removeAll(), task));
}

gboolean finishChange(GAsyncResult* result, GError** error) {
  return g_task_propagate_boolean(G_TASK(result), error);
}

constexpr PelloraSecretStorePluginApi api = {
    PELLORA_SECRET_STORE_PLUGIN_API_VERSION,
    writeEntry,
    readEntry,
    finishRead,
    removeEntries,
    finishChange,
};

}  // namespace

void secret_store_plugin_register_with_registrar(PelloraPluginRegistrar* registrar) {
  pellora_plugin_registrar_register_api(registrar, &api);
}
