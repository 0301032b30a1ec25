#pragma once

// The how-it-works pictures of the welcome window as plain data, apart from the widget that paints
// them, so that every scene and stage is testable without painting.

#include <optional>
#include <string>
#include <vector>

namespace vandrel {

// The animated pictures of the welcome window's how-it-works pages, as plain data: each stage of
// a scene is a list of drawn elements with their frames in the 470×220 picture. A widget paints
// the list; an animator moves from one stage's list to the next by interpolating the elements
// that share an id, so everything here can be checked without painting.
namespace scenes {

constexpr double width = 470;
constexpr double height = 220;

struct Frame {
    double x = 0, y = 0, width = 0, height = 0;
    double centreX() const { return x + width / 2; }
    double centreY() const { return y + height / 2; }
    friend bool operator==(const Frame&, const Frame&) = default;
};

// Colours by their design role; the painter resolves them for the palette.
enum class Colour {
    clear,
    primary,
    secondary,
    tertiary,
    quaternary,
    windowBackground,
    separator,
    accent,
    success,
    warning,
    successText,
    warningText,
    white,
};

struct Element {
    enum class Kind {
        shape,      // a rounded rectangle (capsule when the radius is half the height), filled and stroked
        text,       // one line, vertically centred in the frame
        symbol,     // a named symbol centred in the frame
        brandMark,  // the product's mark
        trayIcon,   // the tray's artwork
        pointer,    // the mouse pointer, its tip at the frame's top-left corner
    };

    std::string id;
    Kind kind = Kind::shape;
    Frame frame{};
    double radius = 0;
    Colour fill = Colour::clear;
    double fillOpacity = 1;
    Colour stroke = Colour::clear;
    double strokeWidth = 0;
    std::string text{};  // text: the words; symbol: the symbol's name
    double fontSize = 11;
    bool semibold = false;
    double opacity = 1;
    double scale = 1;  // about the frame's centre
    bool shadow = false;
    // Elements with this clip draw only inside it (the windows clip their contents).
    std::optional<Frame> clip{};
    // Moves with an ease-in-out of this many seconds instead of the scene's spring.
    std::optional<double> easeSeconds{};

    // How the element comes and goes besides fading: from `scale` about the anchor (so a group
    // of elements grows as one piece) and `dy` points lower.
    struct Entrance {
        double scale = 1;
        double dy = 0;
        double anchorX = 0, anchorY = 0;
        friend bool operator==(const Entrance&, const Entrance&) = default;
    };
    std::optional<Entrance> entrance{};

    friend bool operator==(const Element&, const Element&) = default;
};

using Layout = std::vector<Element>;

// Pages 0 and 1: the browser page, the pointer and our Open dialog with the bar.
Layout uploadBar(bool showsResult, int stage);
// Page 2: the main window opening from the tray icon (on a mock top panel) or from a mock taskbar.
Layout mainApp(bool showsTrayIcon, int stage);

// The element with that id, or none.
const Element* find(const Layout& layout, const std::string& id);

// The picture between two stages: elements in both move from one to the other; an element in
// only one fades. `progress` is the spring's position (0 to 1, may overshoot slightly);
// `seconds` the time since the change, for elements with their own ease.
Layout interpolate(const Layout& from, const Layout& to, double progress, double seconds);

// The critically damped spring of the stage changes: 1 - (1 + ωt)·e^(-ωt), ω = 2π / 0.45 s.
double spring(double seconds);
// Ease-in-out over `duration`, clamped to 0...1.
double easeInOut(double seconds, double duration);
// How long a stage change animates: the spring is settled to within 0.1 %.
constexpr double settleSeconds = 0.7;

}  // namespace scenes

// The stage timeline of each how-it-works page: after each delay the next stage shows; the last
// stage holds 1.5 s, then the page starts again from stage 0.
struct HowItWorksTimeline {
    struct Step {
        double delay;  // seconds
        int stage;
        friend bool operator==(const Step&, const Step&) = default;
    };
    static constexpr double holdSeconds = 1.5;

    static const std::vector<Step>& steps(int page);  // pages other than 0 and 1 use page 2's
    static int finalStage(int page);
    static double cycleSeconds(int page);
};

}  // namespace vandrel
