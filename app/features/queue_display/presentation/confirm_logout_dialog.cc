#include "features/queue_display/presentation/confirm_logout_dialog.h"

#include "async/one_shot.h"
#include "core/theme/text_role.h"
#include "features/queue_display/presentation/board_style.h"
#include "view/animation_controller.h"
#include "view/curves.h"
#include "view/ink_response.h"

#include <gtk/gtk-a11y.h>

#include <memory>
#include <utility>
#include <vector>

namespace pellora {
namespace {

constexpr char kLayerKey[] = "pellora-confirm-dialog-layer";
// A dialog that has been answered and is fading out.
constexpr char kFadingKey[] = "pellora-confirm-dialog-fading";
constexpr char kCardKey[] = "pellora-confirm-dialog-card";
constexpr char kCancelKey[] = "pellora-confirm-dialog-cancel";
constexpr char kConfirmKey[] = "pellora-confirm-dialog-confirm";
// The standard modal barrier: black at 54 %.
constexpr double kScrimOpacity = 0.54;
constexpr int kCardWidth = 312;

void addClass(GtkWidget* widget, const char* name) {
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), name);
}

// The layer is a dialog to assistive technologies too: the dialog role and the modal state.
struct PelloraDialogLayer {
  GtkEventBox parent;
};
struct PelloraDialogLayerClass {
  GtkEventBoxClass parentClass;
};
struct PelloraDialogLayerAccessible {
  GtkContainerAccessible parent;
};
struct PelloraDialogLayerAccessibleClass {
  GtkContainerAccessibleClass parentClass;
};

G_DEFINE_TYPE(PelloraDialogLayerAccessible, pellora_dialog_layer_accessible,
              GTK_TYPE_CONTAINER_ACCESSIBLE)
G_DEFINE_TYPE(PelloraDialogLayer, pellora_dialog_layer, GTK_TYPE_EVENT_BOX)

void initializeAccessible(AtkObject* accessible, gpointer widget) {
  ATK_OBJECT_CLASS(pellora_dialog_layer_accessible_parent_class)->initialize(accessible, widget);
  atk_object_set_role(accessible, ATK_ROLE_DIALOG);
}

AtkStateSet* accessibleStates(AtkObject* accessible) {
  AtkStateSet* states =
      ATK_OBJECT_CLASS(pellora_dialog_layer_accessible_parent_class)->ref_state_set(accessible);
  atk_state_set_add_state(states, ATK_STATE_MODAL);
  return states;
}

void pellora_dialog_layer_accessible_class_init(PelloraDialogLayerAccessibleClass* klass) {
  ATK_OBJECT_CLASS(klass)->initialize = initializeAccessible;
  ATK_OBJECT_CLASS(klass)->ref_state_set = accessibleStates;
}

void pellora_dialog_layer_accessible_init(PelloraDialogLayerAccessible*) {}

void pellora_dialog_layer_class_init(PelloraDialogLayerClass* klass) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass),
                                       pellora_dialog_layer_accessible_get_type());
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), ATK_ROLE_DIALOG);
}

void pellora_dialog_layer_init(PelloraDialogLayer*) {}

// The answer, shared by the layer's handlers and the waiting coroutine. The first answer counts.
struct Answer {
  async::OneShot<bool> value;
  // Set by the first answer, before the layer goes (its destruction answers too).
  bool closed = false;
  // Until the layer has faded out after the answer, or is destroyed.
  GtkWidget* layer = nullptr;
  GtkWidget* host = nullptr;
  // What the dialog made insensitive beneath it, to give back when the layer goes.
  std::vector<GtkWidget*> beneath;
  // Runs linearly from 0 (out of sight) to 1 (shown); the curve shapes the opacity, so a fade
  // out runs the fade in backwards.
  std::unique_ptr<view::AnimationController> fade;

  double opacity() const { return view::Curves::easeOut.transform(fade ? fade->value() : 1.0); }
};

// The pointer and the keys cannot reach what lies beneath the scrim; assistive technologies
// would still find its buttons and press them. Insensitive while the dialog shows, they offer
// nothing to press.
void shutAwayBeneath(Answer& answer) {
  struct Collect {
    GtkWidget* layer;
    std::vector<GtkWidget*>* beneath;
  } collect{answer.layer, &answer.beneath};
  gtk_container_forall(
      GTK_CONTAINER(answer.host),
      [](GtkWidget* child, gpointer data) {
        auto* c = static_cast<Collect*>(data);
        if (child == c->layer || !gtk_widget_get_sensitive(child)) return;
        c->beneath->push_back(GTK_WIDGET(g_object_ref(child)));
        gtk_widget_set_sensitive(child, FALSE);
      },
      &collect);
}

void giveBackBeneath(Answer& answer) {
  for (GtkWidget* widget : std::exchange(answer.beneath, {})) {
    if (!gtk_widget_in_destruction(widget)) gtk_widget_set_sensitive(widget, TRUE);
    g_object_unref(widget);
  }
}

// Forgets layer on host, as the open dialog and as the fading one.
void forgetOnHost(GtkWidget* host, GtkWidget* layer) {
  for (const char* key : {kLayerKey, kFadingKey}) {
    if (g_object_get_data(G_OBJECT(host), key) == layer)
      g_object_set_data(G_OBJECT(host), key, nullptr);
  }
}

// The layer has faded out: it goes, and what lay beneath is given back.
void finish(Answer& answer) {
  giveBackBeneath(answer);
  if (GtkWidget* layer = std::exchange(answer.layer, nullptr)) {
    forgetOnHost(answer.host, layer);
    gtk_widget_destroy(layer);
  }
}

// The answer counts at once; the layer stays, modal, until it has faded out.
void close(const std::shared_ptr<Answer>& answer, bool value) {
  if (std::exchange(answer->closed, true)) return;
  if (answer->layer) {
    forgetOnHost(answer->host, answer->layer);
    g_object_set_data(G_OBJECT(answer->host), kFadingKey, answer->layer);
    answer->fade->reverse();  // finish() once it rests out of sight
  } else {
    finish(*answer);
  }
  answer->value.complete(value);
}

using AnswerPtr = std::shared_ptr<Answer>;

void freeAnswer(gpointer data, GClosure*) {
  delete static_cast<AnswerPtr*>(data);
}

// Connects handler with its own reference to the answer.
template <class Handler>
void connect(GtkWidget* widget, const char* signal, Handler handler, const AnswerPtr& answer) {
  g_signal_connect_data(widget, signal, G_CALLBACK(handler), new AnswerPtr(answer), freeAnswer,
                        GConnectFlags(0));
}

// The scrim, then the card; while fading, both together at the fade's opacity.
gboolean drawLayer(GtkWidget* layer, cairo_t* cr, AnswerPtr* answer) {
  const double opacity = (*answer)->opacity();
  if (opacity <= 0.0) return TRUE;
  const bool faded = opacity < 1.0;
  if (faded) cairo_push_group(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, kScrimOpacity);
  cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(layer),
                  gtk_widget_get_allocated_height(layer));
  cairo_fill(cr);
  gtk_container_propagate_draw(GTK_CONTAINER(layer), ConfirmLogoutDialog::cardOf(layer), cr);
  if (faded) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, opacity);
  }
  return TRUE;
}

gboolean onScrimPress(GtkWidget* layer, GdkEventButton* event, AnswerPtr* answer) {
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return TRUE;
  GtkWidget* card = ConfirmLogoutDialog::cardOf(layer);
  GtkAllocation box;
  gtk_widget_get_allocation(card, &box);
  int x = 0;
  int y = 0;
  gtk_widget_translate_coordinates(layer, card, static_cast<int>(event->x),
                                   static_cast<int>(event->y), &x, &y);
  const bool beside = x < 0 || y < 0 || x >= box.width || y >= box.height;
  if (beside) close(*answer, false);
  return TRUE;  // nothing beneath the scrim takes a click
}

gboolean onKeyPress(GtkWidget* layer, GdkEventKey* event, AnswerPtr* answer) {
  switch (event->keyval) {
    case GDK_KEY_Escape:
      close(*answer, false);
      return TRUE;
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_ISO_Left_Tab:
    // The arrows move the focus too (the window's own bindings would take it to the board).
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: {
      // Round and round the card's buttons, never out to the board beneath.
      const guint key = event->keyval;
      const bool back =
          key == GDK_KEY_ISO_Left_Tab || key == GDK_KEY_Left || key == GDK_KEY_KP_Left ||
          key == GDK_KEY_Up || key == GDK_KEY_KP_Up ||
          ((key == GDK_KEY_Tab || key == GDK_KEY_KP_Tab) && (event->state & GDK_SHIFT_MASK));
      GtkWidget* card = ConfirmLogoutDialog::cardOf(layer);
      GtkWidget* buttons[] = {GTK_WIDGET(g_object_get_data(G_OBJECT(card), kCancelKey)),
                              GTK_WIDGET(g_object_get_data(G_OBJECT(card), kConfirmKey))};
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(gtk_widget_get_toplevel(layer)));
      const int at = focus == buttons[0] ? 0 : focus == buttons[1] ? 1 : -1;
      const int next = at < 0 ? (back ? 1 : 0) : (at + 1) % 2;
      gtk_widget_grab_focus(buttons[next]);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void onCancel(GtkButton*, AnswerPtr* answer) {
  close(*answer, false);
}

void onConfirm(GtkButton*, AnswerPtr* answer) {
  close(*answer, true);
}

// Destroyed without an answer (the screen went): a no, and the waiter goes on. Destroyed while
// fading out: gone at once.
void onLayerDestroy(GtkWidget* layer, AnswerPtr* answer) {
  Answer& a = **answer;
  if (a.layer == layer) forgetOnHost(a.host, layer);
  a.layer = nullptr;
  if (a.closed) {
    finish(a);
  } else {
    close(*answer, false);
  }
}

GtkWidget* buildCard(const ConfirmDialogTexts& texts, const TextTheme& textTheme,
                     const AnswerPtr& answer) {
  GtkWidget* card = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
  addClass(card, "dialog");
  addClass(card, "confirm-dialog");
  gtk_widget_set_halign(card, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(card, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(card, kCardWidth, -1);

  GtkWidget* title = gtk_label_new(texts.title.c_str());
  applyTextRole(GTK_LABEL(title), TextRole::headlineSmall, textTheme);
  gtk_label_set_xalign(GTK_LABEL(title), 0.0f);
  gtk_label_set_line_wrap(GTK_LABEL(title), TRUE);
  gtk_container_add(GTK_CONTAINER(card), title);

  GtkWidget* message = gtk_label_new(texts.message.c_str());
  applyTextRole(GTK_LABEL(message), TextRole::bodyMedium, textTheme);
  addClass(message, "confirm-dialog-message");
  gtk_label_set_xalign(GTK_LABEL(message), 0.0f);
  gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(message), 40);
  gtk_container_add(GTK_CONTAINER(card), message);

  GtkWidget* actions = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(actions, GTK_ALIGN_END);
  gtk_widget_set_margin_top(actions, 8);
  GtkWidget* cancel = gtk_button_new_with_label(texts.cancel.c_str());
  // A class of its own for the board's sheet: GTK gives every labelled button "text-button", the
  // confirm button too.
  addClass(cancel, "confirm-dialog-cancel");
  view::InkResponse::attach(cancel);
  connect(cancel, "clicked", onCancel, answer);
  GtkWidget* confirm = gtk_button_new_with_label(texts.confirm.c_str());
  addClass(confirm, "filled");
  view::InkResponse::attach(confirm);
  connect(confirm, "clicked", onConfirm, answer);
  for (GtkWidget* button : {cancel, confirm}) {
    applyTextMetrics(GTK_LABEL(gtk_bin_get_child(GTK_BIN(button))), textTheme.labelLarge);
    gtk_container_add(GTK_CONTAINER(actions), button);
  }
  gtk_container_add(GTK_CONTAINER(card), actions);
  g_object_set_data(G_OBJECT(card), kCancelKey, cancel);
  g_object_set_data(G_OBJECT(card), kConfirmKey, confirm);
  return card;
}

}  // namespace

async::Task<bool> ConfirmLogoutDialog::show(GtkWidget* host, ConfirmDialogTexts texts,
                                            TextTheme textTheme) {
  auto answer = std::make_shared<Answer>();
  if (layerOf(host)) co_return false;  // one dialog at a time
  // One that is still fading out goes at once: the new one shuts the board away itself.
  if (auto* fading = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(host), kFadingKey))) {
    gtk_widget_destroy(fading);
  }
  answer->host = host;
  installBoardStyle(gtk_widget_get_screen(host));

  GtkWidget* layer = GTK_WIDGET(g_object_new(pellora_dialog_layer_get_type(), nullptr));
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(layer), FALSE);
  gtk_widget_set_app_paintable(layer, TRUE);
  gtk_widget_set_can_focus(layer, TRUE);
  gtk_widget_add_events(layer, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                                   GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK);
  GtkWidget* card = buildCard(texts, textTheme, answer);
  gtk_container_add(GTK_CONTAINER(layer), card);
  AtkObject* accessible = gtk_widget_get_accessible(layer);
  atk_object_set_name(accessible, texts.title.c_str());
  atk_object_set_description(accessible, texts.message.c_str());
  g_object_set_data(G_OBJECT(layer), kCardKey, card);
  connect(layer, "draw", drawLayer, answer);
  connect(layer, "button-press-event", onScrimPress, answer);
  connect(layer, "key-press-event", onKeyPress, answer);
  connect(layer, "destroy", onLayerDestroy, answer);
  answer->layer = layer;
  g_object_set_data(G_OBJECT(host), kLayerKey, layer);
  answer->fade = std::make_unique<view::AnimationController>(
      layer, std::chrono::duration_cast<async::Duration>(fadeDuration));
  answer->fade->setOnChanged([layer] { gtk_widget_queue_draw(layer); });
  // The answer owns the fade, so it is there whenever the fade calls.
  answer->fade->setOnStatus([a = answer.get()](view::AnimationStatus status) {
    if (status == view::AnimationStatus::dismissed && a->closed) finish(*a);
  });

  gtk_overlay_add_overlay(GTK_OVERLAY(host), layer);
  shutAwayBeneath(*answer);
  gtk_widget_show_all(layer);
  answer->fade->forward();
  // Keys go to the focus and up its parents: with the focus in the layer, Escape reaches it.
  gtk_widget_grab_focus(layer);

  const bool confirmed = co_await answer->value.wait();
  co_return confirmed;
}

GtkWidget* ConfirmLogoutDialog::layerOf(GtkWidget* host) {
  return GTK_WIDGET(g_object_get_data(G_OBJECT(host), kLayerKey));
}

GtkWidget* ConfirmLogoutDialog::cardOf(GtkWidget* layer) {
  return GTK_WIDGET(g_object_get_data(G_OBJECT(layer), kCardKey));
}

}  // namespace pellora
