/*
 * Builds the settings page once and then keeps its controls in step with four providers. A press
 * on a control asks the matching notifier for a change; the provider's listener then reads all
 * four values again and passes them through the binding to show, which sets every control. Theme
 * changes take a separate path, through followTheme. The constructor makes the widgets first, then
 * the binding, then the subscriptions, as each step relies on the one before.
 */
#include "features/settings/presentation/settings_screen.h"

#include "core/icons/icon_button.h"
#include "core/settings/announcement_notifier.h"
#include "core/settings/number_size_notifier.h"
#include "core/settings/palette_notifier.h"
#include "core/settings/theme_mode_notifier.h"
#include "core/theme/app_background.h"
#include "core/theme/text_role.h"
#include "features/settings/presentation/palette_swatch.h"
#include "features/settings/presentation/section_label.h"
#include "features/settings/presentation/segmented_button.h"
#include "features/settings/presentation/theme_mode_selector.h"
#include "view/max_width_box.h"
#include "view/widget_owned.h"

#include <memory>
#include <string>
#include <utility>

namespace pellora {
namespace {

constexpr char kScreenKey[] = "pellora-settings-screen";
constexpr int kOuterSpace = 24;
constexpr int kSectionGap = 32;
constexpr int kHeadingGap = 12;
constexpr int kTitleGap = 8;
// Neighbouring swatches thus stand 12 apart, and the outer two sit 6 in from the row's ends.
constexpr int kSwatchSpace = 6;  // on each side of every swatch

constexpr std::array kPalettes = {AppPalette::warm, AppPalette::blue, AppPalette::green};
// Position i here is segment i in buildContent, both when a value is shown and when a press is
// turned back into a value. Reordering these arrays means reordering the segments there as well.
constexpr std::array kAnnouncements = {Announcement::silent, Announcement::chime,
                                       Announcement::voice};
constexpr std::array kNumberSizes = {NumberSize::normal, NumberSize::large, NumberSize::extraLarge};

// A value's segment in its selector.
template <class Value, std::size_t N>
std::size_t positionOf(const std::array<Value, N>& values, Value value) {
  for (std::size_t i = 0; i < N; ++i) {
    if (values[i] == value) return i;
  }
  // A value that is not in the array selects the first segment.
  return 0;
}

std::string labelOf(AppPalette palette, const AppLocalizations& texts) {
  switch (palette) {
    case AppPalette::warm:
      return texts.paletteWarm();
    case AppPalette::blue:
      return texts.paletteBlue();
    case AppPalette::green:
      return texts.paletteGreen();
  }
  // Reached only when the palette holds none of the values handled above.
  return texts.paletteBlue();
}

// Slots in swatches_ follow the enum's numeric value, not the order of kPalettes, so the swatches
// can be reordered on screen without touching the lookups. The values must stay within the array's
// three slots.
std::size_t indexOf(AppPalette palette) {
  return static_cast<std::size_t>(palette);
}

}  // namespace

GtkWidget* SettingsScreen::create(const ScreenContext& context) {
  // The constructor is private, so std::make_shared could not call it.
  std::shared_ptr<SettingsScreen> screen(new SettingsScreen(context));
  // Read before the call below: the order in which arguments are evaluated is unspecified, so
  // `screen` might already be moved from when root_ is read.
  GtkWidget* root = screen->root_;
  return view::giveToWidget(root, kScreenKey, std::move(screen));
}

SettingsScreen::SettingsScreen(const ScreenContext& context) : context_(context) {
  const Shown initial = current();
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  // The page never scrolls sideways, so the content's minimum width becomes part of what the
  // scroller itself requests.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(scroller), buildContent(initial));
  root_ = AppBackground::create(scroller, context_.theme->value());
  // Leaves out widgets marked no_show_all, so the icons and checks in the segments stay as their
  // selection set them.
  gtk_widget_show_all(root_);

  binding_ = std::make_unique<view::StateBinding<Shown>>(
      root_, [this](const Shown& shown) { show(shown); });
  // These are the values the controls were built with, so the segmented buttons have nothing to
  // change for them.
  binding_->set(initial);
  binding_->flush();
  // Generic, because each provider reports its own value type. The reported values are ignored;
  // current() reads all four, so the binding gets a complete Shown whichever provider changed.
  const auto changed = [this](const auto&, const auto&) { binding_->set(current()); };
  paletteSubscription_ = context_.container->listen(paletteProvider, changed);
  themeModeSubscription_ = context_.container->listen(themeModeProvider, changed);
  announcementSubscription_ = context_.container->listen(announcementProvider, changed);
  numberSizeSubscription_ = context_.container->listen(numberSizeProvider, changed);
  themeSubscription_ =
      context_.theme->changes().listen([this](const Theme& theme) { followTheme(theme); });
}

SettingsScreen* SettingsScreen::of(GtkWidget* screen) {
  return view::ownedBy<SettingsScreen>(screen, kScreenKey);
}

SettingsScreen::Shown SettingsScreen::current() const {
  // Filled by position, so the order must follow the fields of Shown.
  return {context_.container->read(paletteProvider), context_.container->read(themeModeProvider),
          context_.container->read(announcementProvider),
          context_.container->read(numberSizeProvider)};
}

GtkWidget* SettingsScreen::buildContent(const Shown& initial) {
  const AppLocalizations& texts = *context_.localizations;
  const TextTheme& textTheme = context_.theme->value().textTheme;

  // Set before anything else is built, since addSection appends to it. The order of the additions
  // is the order on screen.
  content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(content_), buildTitleRow());

  GtkWidget* paletteHeading = detail::SectionLabel::create(texts.colorPalette(), textTheme);
  gtk_widget_set_margin_top(paletteHeading, kSectionGap);
  gtk_container_add(GTK_CONTAINER(content_), paletteHeading);
  GtkWidget* swatchRow = buildSwatchRow(initial.palette);
  gtk_widget_set_margin_top(swatchRow, kHeadingGap);
  gtk_container_add(GTK_CONTAINER(content_), swatchRow);

  GtkWidget* appearanceHeading = detail::SectionLabel::create(texts.appearance(), textTheme);
  gtk_widget_set_margin_top(appearanceHeading, kSectionGap);
  gtk_container_add(GTK_CONTAINER(content_), appearanceHeading);
  themeModeSelector_ =
      ThemeModeSelector::create(texts, textTheme, initial.themeMode, [this](ThemeMode mode) {
        async::spawn(context_.container->notifier(themeModeProvider)->setThemeMode(mode));
      });
  gtk_widget_set_margin_top(themeModeSelector_, kHeadingGap);
  gtk_container_add(GTK_CONTAINER(content_), themeModeSelector_);

  announcementSelector_ = SegmentedButton::create(
      {{icons::Icon::volumeOff, texts.announcementSilent()},
       {icons::Icon::notifications, texts.announcementChime()},
       {icons::Icon::recordVoiceOver, texts.announcementVoice()}},
      textTheme, positionOf(kAnnouncements, initial.announcement), [this](std::size_t index) {
        // Starts the change and returns to GTK without awaiting it; the check mark moves once the
        // provider's new value comes back through show. A press on the third segment arrives as
        // index 2 and asks for Announcement::voice.
        async::spawn(
            context_.container->notifier(announcementProvider)->set(kAnnouncements[index]));
      });
  addSection(texts.announcement(), announcementSelector_);

  // With no icons given, the selected segment gains a check mark before its label and hides
  // nothing.
  numberSizeSelector_ = SegmentedButton::create(
      {{std::nullopt, texts.numberSizeNormal()},
       {std::nullopt, texts.numberSizeLarge()},
       {std::nullopt, texts.numberSizeExtraLarge()}},
      textTheme, positionOf(kNumberSizes, initial.numberSize), [this](std::size_t index) {
        async::spawn(context_.container->notifier(numberSizeProvider)->set(kNumberSizes[index]));
      });
  addSection(texts.numberSize(), numberSizeSelector_);

  // Fills the width it is given; the box centres the content at no more than the limit.
  GtkWidget* limited = view::MaxWidthBox::create(content_, maxContentWidth);
  gtk_widget_set_halign(limited, GTK_ALIGN_FILL);
  // In a window taller than the content, the column stays at the top at its own height instead of
  // being stretched.
  gtk_widget_set_valign(limited, GTK_ALIGN_START);
  gtk_widget_set_margin_start(limited, kOuterSpace);
  gtk_widget_set_margin_end(limited, kOuterSpace);
  gtk_widget_set_margin_top(limited, kOuterSpace);
  gtk_widget_set_margin_bottom(limited, kOuterSpace);
  return limited;
}

// Gives the heading 32 above it and 12 between it and the body. Needs content_ to exist and adds
// the body to it, so the caller must not have placed the body elsewhere.
void SettingsScreen::addSection(const std::string& heading, GtkWidget* body) {
  GtkWidget* label = detail::SectionLabel::create(heading, context_.theme->value().textTheme);
  gtk_widget_set_margin_top(label, kSectionGap);
  gtk_container_add(GTK_CONTAINER(content_), label);
  gtk_widget_set_margin_top(body, kHeadingGap);
  gtk_container_add(GTK_CONTAINER(content_), body);
}

GtkWidget* SettingsScreen::buildTitleRow() {
  GtkWidget* back = icons::createIconButton(icons::Icon::arrowBack, context_.localizations->back());
  // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can cast. It
  // works only because the lambda captures nothing, so the screen travels as the user data.
  g_signal_connect(back, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                     static_cast<SettingsScreen*>(self)->context_.router->pop();
                   }),
                   this);

  GtkWidget* title = gtk_label_new(context_.localizations->settingsTitle().c_str());
  applyTextRole(GTK_LABEL(title), TextRole::headlineSmall, context_.theme->value().textTheme);
  gtk_widget_set_valign(title, GTK_ALIGN_CENTER);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kTitleGap);
  gtk_widget_set_halign(row, GTK_ALIGN_START);
  gtk_container_add(GTK_CONTAINER(row), back);
  gtk_container_add(GTK_CONTAINER(row), title);
  return row;
}

GtkWidget* SettingsScreen::buildSwatchRow(AppPalette selected) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  // Equal cells, whatever the length of the labels: a row 560 wide gives each of the three 186 or
  // 187, of which the margins take 12.
  gtk_box_set_homogeneous(GTK_BOX(row), TRUE);
  for (const AppPalette palette : kPalettes) {
    // The callback captures `palette` by value, as the loop variable is gone by the time of a tap.
    GtkWidget* swatch = detail::PaletteSwatch::create(
        palette, labelOf(palette, *context_.localizations), palette == selected,
        context_.theme->value(), [this, palette] {
          async::spawn(context_.container->notifier(paletteProvider)->setPalette(palette));
        });
    gtk_widget_set_margin_start(swatch, kSwatchSpace);
    gtk_widget_set_margin_end(swatch, kSwatchSpace);
    gtk_container_add(GTK_CONTAINER(row), swatch);
    swatches_[indexOf(palette)] = swatch;
  }
  return row;
}

// Sets every control, not just the one that changed. For a segmented button whose index is the
// same this costs a comparison, and setSelected never reports a press, so no change is sent back
// to the notifiers.
void SettingsScreen::show(const Shown& shown) {
  for (const AppPalette palette : kPalettes) {
    detail::PaletteSwatch::setSelected(swatches_[indexOf(palette)], palette == shown.palette);
  }
  ThemeModeSelector::setSelected(themeModeSelector_, shown.themeMode);
  SegmentedButton::setSelected(announcementSelector_,
                               positionOf(kAnnouncements, shown.announcement));
  SegmentedButton::setSelected(numberSizeSelector_, positionOf(kNumberSizes, shown.numberSize));
}

// The swatches paint their own tiles and so need to be handed the new theme. Every slot of
// swatches_ is passed on without a null check, which relies on kPalettes having filled all three.
void SettingsScreen::followTheme(const Theme& theme) {
  AppBackground::setTheme(root_, theme);
  for (GtkWidget* swatch : swatches_) detail::PaletteSwatch::setTheme(swatch, theme);
}

}  // namespace pellora
