/*
 * Turns changes of the bar into spoken sentences by comparing snapshots. A change posts one look
 * to the executor; the look compares the notice, the files being written and the check counter
 * with what the last look saw, announces the differences and stores the new state.
 */
#include "bar/model/bar_announcements.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "bar/model/bar_view_model_texts.h"
#include "platform/texts/text_format.h"

namespace vandrel {
// The snapshots are taken while members are initialised, in the order the class declares them:
// bar_ must come before notice_, because noticeShown reads it.
BarAnnouncements::BarAnnouncements(Executor& executor, BarViewModel& bar, Announcer& announcer)
    : executor_(executor),
      bar_(bar),
      announcer_(announcer),
      notice_(noticeShown()),
      written_(bar.filesBeingWritten()),
      checks_(bar.checksAgainShown()),
      subscription_(bar.observe([this](BarViewModel::Property property) { changed(property); })) {}

BarAnnouncements::~BarAnnouncements() { lifetime_.end(); }

bool BarAnnouncements::endsInAStop(std::string_view text) {
    // The ellipsis is several bytes in UTF-8, so endings are compared as strings, not by last
    // character.
    for (std::string_view stop : {".", "?", "!", "\u2026"}) {
        if (text.ends_with(stop)) return true;
    }
    return false;
}

std::string BarAnnouncements::spoken(const BarNotice& notice) {
    if (notice.detail.empty()) return notice.title;
    return texts::format(endsInAStop(notice.title) ? barTexts::spokenNoticeAfterStop : barTexts::spokenNotice,
                         {{"title", notice.title}, {"detail", notice.detail}});
}

void BarAnnouncements::changed(BarViewModel::Property property) {
    // Recorded before the early return below, or a notice stored while a look is already due would
    // be missed.
    if (property == BarViewModel::Property::notice) noticeStored_ = true;
    if (std::exchange(looking_, true)) return;
    executor_.post(lifetime_.guard([this] {
        // Cleared before speaking, so a change made during the announcements gets a look of its
        // own.
        looking_ = false;
        speak();
    }));
}

void BarAnnouncements::speak() {
    const std::optional<std::string> notice = noticeShown();
    // The flag is reset even when no notice is left. It is also set when a notice is taken away,
    // hence the second condition.
    const bool storedAgain = std::exchange(noticeStored_, false) && bar_.notice();
    if (notice && (notice != notice_ || storedAgain)) announcer_.announce(*notice);
    notice_ = notice;

    const std::set<BarViewModel::Url>& written = bar_.filesBeingWritten();
    // Has to run before written_ is replaced, as it compares the two sets.
    if (const std::optional<std::string> said = newlyBeingWritten(written)) announcer_.announce(*said);
    written_ = written;

    // A counter that went from 3 to 5 between looks is announced once, with what the card shows
    // now.
    if (bar_.checksAgainShown() != checks_) {
        checks_ = bar_.checksAgainShown();
        announcer_.announce(checkedAgain());
    }
}

std::optional<std::string> BarAnnouncements::noticeShown() const {
    const std::optional<BarNotice> notice = bar_.cardNotice();
    return notice ? std::optional(spoken(*notice)) : std::nullopt;
}

std::optional<std::string> BarAnnouncements::newlyBeingWritten(const std::set<BarViewModel::Url>& written) const {
    std::vector<BarViewModel::Url> started;
    // Needs both ranges sorted alike, which std::set provides.
    std::set_difference(written.begin(), written.end(), written_.begin(), written_.end(), std::back_inserter(started));
    if (started.empty()) return std::nullopt;
    // Counts the whole set, not just the new files: if one is being written and a second starts,
    // the sentence says 2. A file that finishes leaves `started` empty and is not announced.
    if (written.size() > 1) {
        return texts::format(barTexts::spokenSeveralBeingWritten, {{"count", std::to_string(written.size())}});
    }
    return texts::format(barTexts::spokenBeingWritten, {{"name", started.front().filename().string()}});
}

std::string BarAnnouncements::checkedAgain() const {
    // The title comes from the result if there is one, else from the source file, else from the
    // selection, which brings no meta text.
    std::optional<FileFace> face = bar_.resultFace();
    if (!face) face = bar_.sourceFace();
    const std::string title = face ? face->title : bar_.selectionTitle();
    const std::string meta = face ? face->meta : std::string();
    const bool stopped = endsInAStop(meta);
    if (const std::optional<std::string> verdict = bar_.verdictLine()) {
        return texts::format(stopped ? barTexts::spokenCheckedAgainAfterStop : barTexts::spokenCheckedAgain,
                             {{"title", title}, {"meta", meta}, {"verdict", *verdict}});
    }
    return texts::format(stopped ? barTexts::spokenCheckedAgainNoVerdictAfterStop
                                 : barTexts::spokenCheckedAgainNoVerdict,
                         {{"title", title}, {"meta", meta}});
}

}  // namespace vandrel
