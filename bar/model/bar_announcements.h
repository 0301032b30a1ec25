#pragma once

// What a bar says aloud to a person who listens rather than looks, beside a window that may never
// have the keyboard (another program's Open dialog has it): what the card comes to show without a
// key pressed in the bar.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "bar/model/bar_view_model.h"
#include "platform/announcer/announcer.h"
#include "platform/async/executor.h"
#include "platform/async/lifetime.h"
#include "platform/async/subscription.h"

namespace vandrel {

// Follows one bar and says, once each, through the announcer:
// - a notice as it appears on the card (a stored one, a permission notice, or the message of a
//   destination that takes one file where several are chosen), and a notice stored again after it
//   went, as a second refusal;
// - a chosen file that another program starts writing;
// - what a check of files found changed (or written at last) found, once the card shows it.
// What the bar shows when the follow begins is not news. The bar's changes of one turn are looked
// at together on the next turn of the executor, so that nothing half-made is said.
class BarAnnouncements {
public:
    BarAnnouncements(Executor& executor, BarViewModel& bar, Announcer& announcer);
    ~BarAnnouncements();
    BarAnnouncements(const BarAnnouncements&) = delete;
    BarAnnouncements& operator=(const BarAnnouncements&) = delete;

    // The sentence a notice is said with.
    static std::string spoken(const BarNotice& notice);
    // Whether a sentence ends in a stop of its own ("…" too), so that what follows it is joined
    // without another.
    static bool endsInAStop(std::string_view text);

private:
    void changed(BarViewModel::Property property);
    void speak();
    // What the card shows as a notice now, as said; none when it shows none.
    std::optional<std::string> noticeShown() const;
    std::optional<std::string> newlyBeingWritten(const std::set<BarViewModel::Url>& written) const;
    std::string checkedAgain() const;

    Executor& executor_;
    BarViewModel& bar_;
    Announcer& announcer_;
    std::optional<std::string> notice_;
    bool noticeStored_ = false;  // a notice was stored since the last look, the same one again included
    std::set<BarViewModel::Url> written_;
    std::int64_t checks_ = 0;
    bool looking_ = false;  // a look is due on the next turn
    Subscription subscription_;
    Lifetime lifetime_;
};

}  // namespace vandrel
