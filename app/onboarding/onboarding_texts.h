#pragma once

// The welcome window's words that its models give: the main button's titles,
// the notes on the practice upload, the practice form's name and prompt, and
// what the practice form answers when it refuses the file it got.

#include <string_view>

namespace vandrel::onboardingTexts {

// ---- The main button

inline constexpr std::string_view turnOn = "Turn On";
inline constexpr std::string_view tryIt = "Try It";
inline constexpr std::string_view tryAgain = "Try Again";
inline constexpr std::string_view continueOn = "Continue";

// ---- Notes on the practice and on leaving early

inline constexpr std::string_view interruptedNote =
    "A real upload came in, so the practice stopped. Try again when you're ready.";
inline constexpr std::string_view busyNote = "Finish the upload that's open in your browser first.";
inline constexpr std::string_view failedNote =
    "The practice couldn't start. You can skip it; Vandrel works without it.";
inline constexpr std::string_view unfinishedNote = "You can finish this any time in Settings.";

// ---- The practice form

// The name the bar gives the practice form, as it gives a site's.
inline constexpr std::string_view practiceForm = "Practice form";
inline constexpr std::string_view practicePanelMessage =
    "Practice: choose the sample photo for \u201cPassport photo: JPG, under 50 KB\u201d";

// ---- What the practice form answers

inline constexpr std::string_view takesOnePhoto = "The form takes one photo.";
// "The form wants under 50 KB, and this is 3.1 MB."
inline constexpr std::string_view wantsUnderLimit = "The form wants under 50 KB, and this is {size}.";
// "The form wants a JPG, and this is a HEIC."
inline constexpr std::string_view wantsJPG = "The form wants a JPG, and this is a {format}.";

}  // namespace vandrel::onboardingTexts
