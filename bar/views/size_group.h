#pragma once

// The file-size group of the More-actions panel: fit under a limit, fit between two sizes, and for
// PDFs the compression level. Its decisions are plain functions, testable without widgets.

#include <cstdint>
#include <optional>
#include <vector>

#include "bar/model/bar_view_model.h"
#include "bar/views/more_actions_draft.h"
#include "design/widgets/pickers.h"
#include "design/widgets/number_fields.h"
#include "bar/views/settings_rows.h"

class QPushButton;

namespace vandrel {

// The file-size group: "Fit under" a limit from a menu, "Fit between" two
// sizes typed in kilobytes (pictures), and for PDFs the compression level and
// going below the readable quality. Values of options that are off wait in
// the panel's draft.
class SizeGroup : public SettingsGroup {
public:
    SizeGroup(BarViewModel& model, MoreActionsDraft& draft, QWidget* parent = nullptr);

    void refresh();

    // ---- Decisions, free of widgets

    static bool isFitUnder(const std::optional<ClosedRange>& target) { return target && target->lowerBound() <= 1; }
    static bool isBetween(const std::optional<ClosedRange>& target) { return target && target->lowerBound() >= 2; }
    // The recipe's fit-under limit, else the draft's.
    static std::int64_t fitLimit(const Recipe& recipe, const MoreActionsDraft& draft);
    // The fixed limits with `limit` among them, ascending, each once.
    static std::vector<std::int64_t> limitChoices(std::int64_t limit);
    // The recipe's between target, else the draft's bounds (the maximum at
    // least the minimum).
    static ClosedRange betweenRange(const Recipe& recipe, const MoreActionsDraft& draft);
    // A typed minimum or maximum in KB goes into the draft; gives the target
    // to apply while "Fit between" is on and the bounds make sense. An entry
    // below 0 or too large to count in bytes changes nothing.
    static std::optional<ClosedRange> setBetween(MoreActionsDraft& draft, const Recipe& recipe,
                                                 std::optional<std::int64_t> minimumKB,
                                                 std::optional<std::int64_t> maximumKB);
    // A target is applied only with an upper bound of at least 1 byte.
    static std::optional<ClosedRange> usable(std::int64_t lower, std::int64_t upper);

private:
    void typed(std::optional<std::int64_t> minimumKB, std::optional<std::int64_t> maximumKB);

    BarViewModel& model_;
    MoreActionsDraft& draft_;
    std::vector<std::int64_t> shownLimits_;
    SettingsRow* fitUnderRow_;
    MenuPicker* fitMenu_;
    RowSwitch* fitSwitch_;
    QWidget* betweenDivider_;
    SettingsRow* betweenRow_;
    IntField* minimumField_;
    IntField* maximumField_;
    RowSwitch* betweenSwitch_;
    QWidget* compressDivider_;
    SettingsRow* compressRow_;
    MenuPicker* compressionMenu_;
    RowSwitch* compressSwitch_;
    QWidget* goSmallerDivider_;
    SettingsRow* goSmallerRow_;
    QPushButton* goSmaller_;
};

}  // namespace vandrel
