/*
 * Keeps totals over a selection, weighting each file's facts by the times it is selected. A
 * recount sets those weights first, then adds the known facts through the same path as later
 * single changes.
 */
#include "bar/model/selection_tally.h"

#include "core/file_name.h"

namespace vandrel {

bool SelectionTally::isDamaged(const Url& url, const FileFacts& facts) {
    if (facts.format || facts.unreadable || facts.isReadBlocked) return false;
    return formatForExtension(lowercasedASCII(pathExtension(url.filename().native()))).has_value();
}

void SelectionTally::recount(const std::vector<Url>& selection, const std::map<Url, FileFacts>& facts) {
    *this = {};
    for (const Url& url : selection) timesSelected_[url] += 1;
    // Goes over distinct files, as add already weighs by times: a file selected twice counts 2,
    // not 4.
    for (const auto& [url, times] : timesSelected_) {
        if (const auto found = facts.find(url); found != facts.end()) add(url, found->second);
    }
}

void SelectionTally::change(const Url& url, const FileFacts& facts, bool added) {
    const auto selected = timesSelected_.find(url);
    if (selected == timesSelected_.end()) return;
    const std::size_t times = selected->second;
    const auto count = [&](std::size_t& counter, bool counts) {
        if (!counts) return;
        if (added) {
            counter += times;
        } else {
            // Needs the same facts that were added; others would leave totals wrong or wrap them
            // below zero.
            counter -= times;
        }
    };
    count(known_, true);
    count(readBlocked_, facts.isReadBlocked);
    count(unreadable_, isUnreadable(url, facts));
    count(changeable_, isChangeable(facts));
    count(changeablePDFs_, isChangeable(facts) && *facts.format == FileFormat::pdf);
}

}  // namespace vandrel
