/*
 * Builds the animated pictures as plain lists of positioned elements, one list for each stage of a
 * scene, and computes the frames between two stages. A scene function clamps the stage and appends
 * its parts back to front, so the order of the calls decides what covers what. Elements are
 * matched between stages by id: those in both are blended, while new and leaving ones follow the
 * entrance stored on them. The ids must therefore stay the same from stage to stage and be unique
 * within a layout. The timing curves and the table of stage delays at the end hold no state, so a
 * frame depends only on its arguments.
 */
#include "app/onboarding/views/how_it_works_scenes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "app/onboarding/views/onboarding_view_texts.h"
#include "app/state/navigation.h"

namespace vandrel {
namespace scenes {

namespace {

namespace t = onboardingViewTexts;

// The pictures' small texts are placed without measuring them: an average advance per
// character of the 10.5-11 point system font is close enough for a mock.
double textWidth(const std::string& text, double fontSize, bool semibold) {
    // Six plain letters at size 11, not semibold, give 6 × 11 × 0.6 = 39.6. The size is counted in
    // bytes, so a letter outside ASCII counts more than once and widens the box.
    return static_cast<double>(text.size()) * fontSize * (semibold ? 0.7 : 0.6);
}

Element ofKind(std::string id, Element::Kind kind, Frame frame) {
    Element element;
    element.id = std::move(id);
    element.kind = kind;
    element.frame = frame;
    return element;
}

// The fill's opacity is kept apart from the element's own: entrances and blends animate the
// latter, so a faint tint keeps its strength while the whole element fades.
Element shape(std::string id, Frame frame, double radius, Colour fill, double fillOpacity = 1) {
    Element element = ofKind(std::move(id), Element::Kind::shape, frame);
    element.radius = radius;
    element.fill = fill;
    element.fillOpacity = fillOpacity;
    return element;
}

Element bordered(std::string id, Frame frame, double radius, Colour fill) {
    Element element = shape(std::move(id), frame, radius, fill);
    element.stroke = Colour::separator;
    element.strokeWidth = 1;
    return element;
}

Element text(std::string id, Frame frame, std::string words, double size, Colour colour, bool semibold = false) {
    Element element = ofKind(std::move(id), Element::Kind::text, frame);
    element.text = std::move(words);
    element.fontSize = size;
    element.fill = colour;
    element.semibold = semibold;
    return element;
}

// A symbol reuses the text fields: its name goes into the text, its size into the font size and
// its colour into the fill.
Element symbol(std::string id, Frame frame, std::string name, double size, Colour colour) {
    Element element = ofKind(std::move(id), Element::Kind::symbol, frame);
    element.text = std::move(name);
    element.fontSize = size;
    element.fill = colour;
    return element;
}

void windowDots(Layout& layout, const std::string& prefix, double x, double centreY) {
    for (int i = 0; i < 3; ++i) {
        // The prefix keeps the dots' ids apart from those of another window in the same layout,
        // since lookup stops at the first match.
        layout.push_back(
            shape(prefix + "dot" + std::to_string(i), {x + i * 12.0, centreY - 3.5, 7, 7}, 3.5, Colour::quaternary));
    }
}

// Overwrites the entrance of everything appended since the given index. Callers note the layout's
// size before adding a group, then call this to make the group move as one.
void enterFrom(Layout& layout, std::size_t first, Element::Entrance entrance) {
    for (std::size_t i = first; i < layout.size(); ++i) layout[i].entrance = entrance;
}

// An element `shown` of the way in (0 gone, 1 in place) by its entrance.
Element entering(const Element& element, double shown) {
    // The frame keeps its size; only its centre moves, and the shrinking goes into the scale. With
    // scale 0.96 and an anchor at x 235, an element centred at 335 starts at 235 + 100 × 0.96 =
    // 331, so a group closes up about its anchor instead of each part shrinking in place. Without
    // an entrance the element only fades.
    Element result = element;
    result.opacity = element.opacity * std::clamp(shown, 0.0, 1.0);
    if (!element.entrance) return result;
    const Element::Entrance& way = *element.entrance;
    const double scale = way.scale + (1 - way.scale) * shown;
    const double centreX = way.anchorX + (element.frame.centreX() - way.anchorX) * scale;
    const double centreY = way.anchorY + (element.frame.centreY() - way.anchorY) * scale + way.dy * (1 - shown);
    result.frame.x = centreX - element.frame.width / 2;
    result.frame.y = centreY - element.frame.height / 2;
    result.scale = element.scale * scale;
    return result;
}

// Takes the same starting index as enterFrom. The window's own frame is pushed before that index,
// so the clip does not cut off its shadow.
void clipFrom(Layout& layout, std::size_t first, Frame clip) {
    for (std::size_t i = first; i < layout.size(); ++i) layout[i].clip = clip;
}

// The browser window with its form, 450×200 at (10, 10).
void browserPage(Layout& layout, bool fieldHighlighted) {
    const Frame window{10, 10, 450, 200};
    layout.push_back(bordered("page", window, 10, Colour::windowBackground));
    windowDots(layout, "page.", 20, 21);
    layout.push_back(shape("page.address", {64, 16.5, 386, 9}, 4.5, Colour::quaternary));
    layout.push_back(shape("page.divider", {10, 32, 450, 1}, 0, Colour::separator));
    layout.push_back(
        text("page.label", {24, 47, 200, 14}, t::passportPhoto().toStdString(), 11, Colour::primary, true));
    // The id is the same whether highlighted or not, so the border's width blends from 1 to 2
    // between stages, while its colour changes at the halfway point.
    Element field = shape("page.field", {24, 67, 200, 30}, 7, Colour::clear);
    field.stroke = fieldHighlighted ? Colour::accent : Colour::separator;
    field.strokeWidth = fieldHighlighted ? 2 : 1;
    layout.push_back(field);
    const std::string choose = t::chooseFile().toStdString();
    // The button is the estimated text with 8 on either side, and the note after it starts 8
    // beyond its right edge, so a longer translation pushes the note along.
    const double buttonWidth = textWidth(choose, 11, false) + 16;
    layout.push_back(shape("page.choose", {30, 72, buttonWidth, 20}, 5, Colour::quaternary));
    layout.push_back(text("page.choose.title", {38, 72, buttonWidth - 16, 20}, choose, 11, Colour::primary));
    layout.push_back(
        text("page.none", {30 + buttonWidth + 8, 72, 110, 20}, t::noFileChosen().toStdString(), 11, Colour::tertiary));
    layout.push_back(shape("page.line1", {24, 111, 140, 8}, 4, Colour::quaternary));
    layout.push_back(shape("page.line2", {24, 125, 90, 8}, 4, Colour::quaternary));
}

struct Badge {
    std::string text;
    std::string symbol;
    Colour textColour;
    Colour tint;
};

Badge badgeOf(bool showsResult, int stage) {
    // Without a result, or at stage 0, nothing is selected yet. Stage 1 shows the file as too
    // large and stage 2 onwards shows it as ready.
    if (showsResult && stage > 1)
        return {t::readyToUpload().toStdString(), "checkmark.seal.fill", Colour::successText, Colour::success};
    if (showsResult && stage == 1) {
        return {t::tooLarge().toStdString(), "exclamationmark.triangle.fill", Colour::warningText, Colour::warning};
    }
    return {t::nothingSelected().toStdString(), "hourglass", Colour::secondary, Colour::secondary};
}

void fileCard(Layout& layout, const std::string& id, double x, double y, const std::string& name) {
    const std::size_t first = layout.size();
    layout.push_back(shape(id, {x, y, 140, 28}, 8, Colour::windowBackground));
    layout.push_back(symbol(id + ".icon", {x + 8, y, 12, 28}, "photo", 11, Colour::secondary));
    layout.push_back(text(id + ".name", {x + 25, y, 107, 28}, name, 11, Colour::primary));
    // The anchor is the card's own centre, half of 140 by 28, so it grows in place. This has to be
    // set before the bar fills in the entrances still missing.
    enterFrom(layout, first, {.scale = 0.9, .dy = 0, .anchorX = x + 70, .anchorY = y + 14});
}

// The bar inside the dialog, 350×70 at (60, top); it arrives sliding up from the bottom.
void bar(Layout& layout, bool showsResult, int stage, double top) {
    const std::size_t first = layout.size();
    layout.push_back(shape("bar", {60, top, 350, 70}, 12, Colour::quaternary, 0.5));
    const double header = top + 8;
    layout.push_back(ofKind("bar.mark", Element::Kind::brandMark, {68, header + 1, 16, 16}));
    layout.push_back(text("bar.name", {90, header, 60, 18}, "Vandrel", 11, Colour::primary, true));

    const Badge badge = badgeOf(showsResult, stage);
    // The badge ends at 402, 8 inside the bar's right edge, and grows to the left. Its width is
    // the text plus 30: 8 of padding, an icon of 11, a gap of 3 and 8 of padding after the text.
    const double badgeWidth = textWidth(badge.text, 10.5, true) + 14 + 16;
    const double badgeX = 402 - badgeWidth;
    layout.push_back(shape("bar.badge", {badgeX, header, badgeWidth, 18}, 9, badge.tint, 0.13));
    layout.push_back(symbol("bar.badge.icon", {badgeX + 8, header, 11, 18}, badge.symbol, 10.5, badge.textColour));
    layout.push_back(
        text("bar.badge.text", {badgeX + 22, header, badgeWidth - 30, 18}, badge.text, 10.5, badge.textColour, true));

    const double files = header + 18 + 6;
    const bool original = showsResult && stage > 0;
    // The original stays when the converted file joins it: 68 + 140 = 208 is its right edge, the
    // arrow takes 216 to 228, and the second card starts at 236.
    const bool converted = showsResult && stage >= 2;
    if (original) fileCard(layout, "bar.original", 68, files + 1, t::sceneOriginal().toStdString());
    if (converted) {
        layout.push_back(symbol("bar.arrow", {216, files, 12, 30}, "arrow.right", 11, Colour::secondary));
        fileCard(layout, "bar.converted", 236, files + 1, t::sceneConverted().toStdString());
    }
    // Only elements without an entrance get the slide of 40 from below. The file cards keep their
    // own, since they usually appear after the bar is already in place.
    for (std::size_t i = first; i < layout.size(); ++i) {
        if (!layout[i].entrance)
            layout[i].entrance = Element::Entrance{.scale = 1, .dy = 40, .anchorX = 0, .anchorY = 0};
    }
}

// Our Open dialog, 370×176, centred in the picture.
void openDialog(Layout& layout, bool showsResult, bool barShown, int stage) {
    const Frame dialog{50, 22, 370, 176};
    Element window = bordered("dialog", dialog, 10, Colour::windowBackground);
    window.shadow = true;
    layout.push_back(window);
    const std::size_t first = layout.size();
    const double top = 37;  // rows 38 + 74 + 22 high with 6 between, centred in the padded 156
    for (int i = 0; i < 4; ++i) {
        const double x = 60 + i * 66.0;
        const std::string id = "dialog.tile" + std::to_string(i);
        const bool selected = i == 0 && showsResult && stage > 0;
        layout.push_back(shape(id, {x, top, 58, 38}, 6, selected ? Colour::accent : Colour::clear, 0.25));
        layout.push_back(symbol(id + ".icon", {x, top + 6, 58, 16}, "photo", 14, Colour::secondary));
        layout.push_back(shape(id + ".name", {x + 14, top + 26, 30, 5}, 2.5, Colour::quaternary));
    }
    // The slot of 74 is reserved even when the bar is not shown, so the buttons stay at 37 + 38 +
    // 6 + 74 + 6 = 161 and do not jump when it arrives.
    const double slot = top + 38 + 6;
    if (barShown) bar(layout, showsResult, stage, slot);

    const double buttons = slot + 74 + 6;
    const std::string uploadText = t::convertAndUpload().toStdString();
    const std::string cancelText = t::cancel().toStdString();
    const double uploadWidth = textWidth(uploadText, 11, true) + 20;
    // The buttons are laid out from the right: the upload button ends at 410, 10 inside the
    // dialog, and the cancel button ends 8 before it.
    const double uploadX = 410 - uploadWidth;
    const double cancelWidth = textWidth(cancelText, 11, false) + 20;
    const double cancelX = uploadX - 8 - cancelWidth;
    layout.push_back(shape("dialog.cancel", {cancelX, buttons, cancelWidth, 22}, 6, Colour::quaternary));
    layout.push_back(
        text("dialog.cancel.title", {cancelX + 10, buttons, cancelWidth - 20, 22}, cancelText, 11, Colour::primary));
    // The upload button is dimmed until the file is converted at stage 2, pressed in at stage 3
    // and released at stage 4. The title gets the same opacity, scale and easing, and shares the
    // button's centre, so the two move as one.
    const double uploadOpacity = showsResult && stage >= 2 ? 1 : 0.4;
    const double uploadScale = showsResult && stage == 3 ? 0.95 : 1;
    Element upload = shape("dialog.upload", {uploadX, buttons, uploadWidth, 22}, 6, Colour::accent);
    upload.opacity = uploadOpacity;
    upload.scale = uploadScale;
    upload.easeSeconds = 0.18;
    layout.push_back(upload);
    Element uploadTitle = text("dialog.upload.title", {uploadX + 10, buttons, uploadWidth - 20, 22}, uploadText, 11,
                               Colour::white, true);
    uploadTitle.opacity = uploadOpacity;
    uploadTitle.scale = uploadScale;
    uploadTitle.easeSeconds = 0.18;
    layout.push_back(uploadTitle);
    clipFrom(layout, first, dialog);
    // The dialog opens growing from 0.96 about its centre; the bar keeps its own way in.
    for (std::size_t i = first - 1; i < layout.size(); ++i) {
        if (!layout[i].entrance) {
            layout[i].entrance = Element::Entrance{.scale = 0.96, .dy = 0, .anchorX = 235, .anchorY = 110};
        }
    }
}

void mockWindow(Layout& layout, double top, bool fromTop) {
    const Frame window{75, top, 320, 140};
    const std::size_t start = layout.size();
    Element frame = bordered("window", window, 10, Colour::windowBackground);
    frame.shadow = true;
    layout.push_back(frame);
    const std::size_t first = layout.size();
    windowDots(layout, "window.", 85, top + 10);
    layout.push_back(shape("window.divider", {75, top + 20, 320, 1}, 0, Colour::separator));
    const double body = top + 21;
    layout.push_back(shape("window.sidebar", {75, body, 112, 119}, 0, Colour::quaternary, 0.4));
    // Six rows 18 high with their spacing and padding would need 130 of the body's 119:
    // rows of 16 keep the last one whole.
    constexpr double rowHeight = 16;
    // Six rows of 16 with five gaps of 2 take 106; with 6 above and below that is 118 of the
    // body's 119. The tool list must hold at least six entries, as it is indexed without a check.
    for (int i = 0; i < 6; ++i) {
        const double y = body + 6 + i * (rowHeight + 2);
        const std::string id = "window.tool" + std::to_string(i);
        layout.push_back(shape(id, {81, y, 100, rowHeight}, 5, i == 0 ? Colour::accent : Colour::clear, 0.22));
        layout.push_back(text(id + ".title", {89, y, 84, rowHeight},
                              std::string(title(allTools[static_cast<std::size_t>(i)])), 11, Colour::primary));
    }
    layout.push_back(shape("window.sidebarDivider", {187, body, 1, 119}, 0, Colour::separator));
    const double x = 198;
    layout.push_back(
        text("window.title", {x, body + 10, 150, 14}, std::string(title(Tool::fixFiles)), 11, Colour::primary, true));
    layout.push_back(shape("window.drop", {x, body + 32, 187, 50}, 8, Colour::quaternary, 0.5));
    layout.push_back(shape("window.line1", {x, body + 90, 110, 7}, 3.5, Colour::quaternary));
    layout.push_back(shape("window.line2", {x, body + 105, 70, 7}, 3.5, Colour::quaternary));
    clipFrom(layout, first, window);
    // It grows out of the top panel (top centre) or out of the taskbar (bottom centre).
    enterFrom(layout, start,
              {.scale = 0.92,
               .dy = 0,
               .anchorX = window.centreX(),
               .anchorY = fromTop ? window.y : window.y + window.height});
}

void topPanel(Layout& layout, bool lit, bool menuOpen) {
    layout.push_back(shape("topPanel", {0, 0, width, 24}, 0, Colour::quaternary, 0.6));
    layout.push_back(shape("topPanel.title0", {12, 8.5, 22, 7}, 3.5, Colour::quaternary));
    layout.push_back(shape("topPanel.title1", {44, 8.5, 36, 7}, 3.5, Colour::quaternary));
    layout.push_back(shape("topPanel.title2", {90, 8.5, 28, 7}, 3.5, Colour::quaternary));
    layout.push_back(symbol("topPanel.battery", {446, 0, 12, 24}, "battery.100percent", 11, Colour::secondary));
    layout.push_back(symbol("topPanel.wifi", {424, 0, 12, 24}, "wifi", 11, Colour::secondary));
    Element slot = shape("topPanel.icon", {390, 3, 24, 18}, 5, lit ? Colour::accent : Colour::clear, 0.3);
    // The icon's art takes the same scale as its highlight. Both are centred at (402, 12), so they
    // grow together.
    slot.scale = lit ? 1.12 : 1;
    layout.push_back(slot);
    Element icon = ofKind("topPanel.icon.art", Element::Kind::trayIcon, {395, 5, 14, 14});
    icon.scale = slot.scale;
    layout.push_back(icon);
    // The menu is in the layout only while open. At the next stage its elements count as leaving
    // and fade out where they were.
    if (menuOpen) {
        Element menu = bordered("menu", {314, 28, 120, 28}, 7, Colour::windowBackground);
        menu.shadow = true;
        layout.push_back(menu);
        layout.push_back(shape("menu.item", {318, 32, 112, 20}, 4, Colour::accent));
        layout.push_back(
            text("menu.item.title", {326, 32, 100, 20}, t::openVandrel().toStdString(), 11, Colour::white));
    }
}

void taskbar(Layout& layout, bool bounced) {
    // Five items of 26, four gaps of 8 and 10 at either end make 182. Each item therefore starts
    // 34 after the one before, and the third stands in the middle.
    const double taskbarWidth = 5 * 26 + 4 * 8 + 20;
    const double x = (width - taskbarWidth) / 2;
    const double y = height - 10 - 38;
    layout.push_back(shape("taskbar", {x, y, taskbarWidth, 38}, 12, Colour::quaternary, 0.6));
    for (int i = 0; i < 5; ++i) {
        const Frame item{x + 10 + i * 34.0, y + 6, 26, 26};
        if (i == 2) {
            // The bounce changes only the position, 6 higher, and the scale, under one id, so the
            // jump is blended rather than replaced by a new mark.
            Element mark = ofKind("taskbar.vandrel", Element::Kind::brandMark,
                                  {item.x, item.y - (bounced ? 6 : 0), item.width, item.height});
            mark.scale = bounced ? 1.25 : 1;
            layout.push_back(mark);
        } else {
            layout.push_back(shape("taskbar.item" + std::to_string(i), item, 7, Colour::quaternary));
        }
    }
}

Element blend(const Element& from, const Element& to, double t) {
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    // What cannot be mixed, such as text, colours and clip, switches from the old to the new at
    // the halfway point. Fill opacity switches there too; only the values mixed below change
    // gradually.
    Element result = t < 0.5 ? from : to;
    result.frame = {mix(from.frame.x, to.frame.x), mix(from.frame.y, to.frame.y), mix(from.frame.width, to.frame.width),
                    mix(from.frame.height, to.frame.height)};
    result.radius = mix(from.radius, to.radius);
    result.opacity = std::clamp(mix(from.opacity, to.opacity), 0.0, 1.0);
    result.scale = mix(from.scale, to.scale);
    result.strokeWidth = mix(from.strokeWidth, to.strokeWidth);
    return result;
}

}  // namespace

Layout uploadBar(bool showsResult, int stage) {
    stage = std::clamp(stage, 0, 4);
    Layout layout;
    browserPage(layout, !showsResult && stage == 2);
    // Without a result the dialog opens at stage 3 and the bar follows at stage 4. With a result
    // both are there from stage 0, and the stages move the file through the bar instead.
    if (showsResult || stage >= 3) openDialog(layout, showsResult, showsResult || stage > 3, stage);
    if (!showsResult) {
        Element pointer = ofKind("pointer", Element::Kind::pointer, {0, 0, 16, 16});
        // The pointer rests at (300, 150), moves to the file button at stage 1 and shrinks at
        // stage 2 as it clicks. From stage 3 it stays in the layout at opacity 0, so it fades by
        // blending. It is pushed last to lie above everything.
        const double centreX = stage == 0 ? 300 : 66;
        const double centreY = stage == 0 ? 150 : 86;
        pointer.frame = {centreX - 8, centreY - 8, 16, 16};
        pointer.scale = stage == 2 ? 0.85 : 1;
        pointer.opacity = stage < 3 ? 1 : 0;
        pointer.shadow = true;
        layout.push_back(pointer);
    }
    return layout;
}

Layout mainApp(bool showsTrayIcon, int stage) {
    stage = std::clamp(stage, 0, 2);
    Layout layout;
    if (showsTrayIcon) topPanel(layout, stage > 0, stage == 1);
    // The window comes after the top panel but before the taskbar, so the taskbar is drawn over
    // it. The icon is lit or bounced from stage 1, one stage before the window appears.
    if (stage >= 2) mockWindow(layout, showsTrayIcon ? 34 : 14, showsTrayIcon);
    if (!showsTrayIcon) taskbar(layout, stage > 0);
    return layout;
}

const Element* find(const Layout& layout, const std::string& id) {
    // The first match wins. The pointer leads into the given layout, so it holds only until that
    // layout is changed or destroyed; null means the id is absent.
    const auto found = std::find_if(layout.begin(), layout.end(), [&](const Element& e) { return e.id == id; });
    return found == layout.end() ? nullptr : &*found;
}

Layout interpolate(const Layout& from, const Layout& to, double progress, double seconds) {
    Layout result;
    std::set<std::string> placed;
    // Back to front: the target's order, with elements that leave kept where they were.
    std::size_t next = 0;
    // Emits the old elements up to an index that the target lacks, running their entrance
    // backwards. The position only moves forward, so none is emitted twice. From A, X, B to A, N,
    // B the result is A, N, X, B: X is placed just before B, which it used to lie beneath.
    auto emitLeaving = [&](std::size_t until) {
        for (; next < until; ++next) {
            const Element& old = from[next];
            if (find(to, old.id)) continue;
            result.push_back(entering(old, 1 - progress));
        }
    };
    for (const Element& target : to) {
        const Element* source = find(from, target.id);
        if (source) {
            emitLeaving(static_cast<std::size_t>(source - from.data()));
            // An element with its own easing time follows the seconds since the change, not the
            // shared progress, so a button press can finish before the rest of the picture
            // settles.
            const double t = target.easeSeconds ? easeInOut(seconds, *target.easeSeconds) : progress;
            result.push_back(blend(*source, target, t));
        } else {
            result.push_back(entering(target, progress));
        }
    }
    // Adds the leaving elements that lay above the last one matched. At progress 1 they are still
    // in the result, with opacity 0.
    emitLeaving(from.size());
    return result;
}

double spring(double seconds) {
    if (seconds <= 0) return 0;
    const double omega = 2 * std::numbers::pi / 0.45;
    // A critically damped spring: it nears 1 without overshooting. After 0.45 seconds omega ×
    // seconds is 2π, which gives about 0.986.
    return 1 - (1 + omega * seconds) * std::exp(-omega * seconds);
}

double easeInOut(double seconds, double duration) {
    // The duration is tested first, so zero or less means finished at once and is never divided
    // by. For 0.18 seconds, 0.045 gives 0.125, 0.09 gives 0.5 and 0.135 gives 0.875.
    if (duration <= 0 || seconds >= duration) return 1;
    if (seconds <= 0) return 0;
    const double t = seconds / duration;
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}

}  // namespace scenes

const std::vector<HowItWorksTimeline::Step>& HowItWorksTimeline::steps(int page) {
    static const std::vector<Step> page0{{0.6, 1}, {0.7, 2}, {0.5, 3}, {0.6, 4}};
    static const std::vector<Step> page1{{0.7, 1}, {0.8, 2}, {0.9, 3}, {0.25, 4}};
    static const std::vector<Step> page2{{0.6, 1}, {1.0, 2}};
    // A page other than 0 or 1 gets the last list, so no page number fails. Stage 0 is in none of
    // the lists, which begin with the delay for stage 1.
    if (page == 0) return page0;
    if (page == 1) return page1;
    return page2;
}

// Relies on each list having at least one step, with its highest stage last: 4 for pages 0 and 1,
// otherwise 2.
int HowItWorksTimeline::finalStage(int page) { return steps(page).back().stage; }

double HowItWorksTimeline::cycleSeconds(int page) {
    // The hold is added once to the delays: page 0 takes 0.6 + 0.7 + 0.5 + 0.6 = 2.4 seconds plus
    // the hold.
    double total = holdSeconds;
    for (const Step& step : steps(page)) total += step.delay;
    return total;
}

}  // namespace vandrel
