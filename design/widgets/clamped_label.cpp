#include "design/widgets/clamped_label.h"

#include <QEvent>
#include <QTextBoundaryFinder>

#include <vector>

#include "design/widgets/widget_support.h"

namespace vandrel {

namespace {

constexpr QChar opening(0x201C);
constexpr QChar closing(0x201D);
constexpr QChar ellipsis(0x2026);
// The least a shortened name keeps of its start and its end together, in characters as a person
// counts them: a hint of its start, and its extension. It keeps as much more as the lines hold.
constexpr int leastKept = 6;

// Where each character as a person counts them (a letter with its accents, an emoji) starts in
// `text`, and where the text ends: cuts go only there.
std::vector<qsizetype> characterStarts(const QString& text) {
    std::vector<qsizetype> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary()) starts.push_back(at);
    return starts;
}

// `name` with its middle given up for an ellipsis, keeping `kept` characters: its start, and a
// little more of its end, where the extension is.
QString middleCut(const QString& name, const std::vector<qsizetype>& starts, int kept) {
    const int characters = static_cast<int>(starts.size()) - 1;
    const int front = (kept - 1) / 2;
    const int back = kept - front;
    return name.left(starts[front]) + ellipsis + name.mid(starts[characters - back]);
}

// The largest of `least`…`most` for which `fits` holds, found by halving; `least` - 1 when none
// does. Text wraps a little unevenly, so a longer text may fit where a shorter did not: what is
// found fits, though a larger one might too.
template <class Fits>
int largestFitting(int least, int most, const Fits& fits) {
    int found = least - 1;
    while (least <= most) {
        const int middle = least + (most - least) / 2;
        if (fits(middle)) {
            found = middle;
            least = middle + 1;
        } else {
            most = middle - 1;
        }
    }
    return found;
}

}  // namespace

ClampedLabel::ClampedLabel(int maxLines, QWidget* parent) : QLabel(parent), maxLines_(maxLines) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedLabel::setWholeText(const QString& text) {
    if (text == whole_) return;
    whole_ = text;
    updateAccessibleName(this, text);
    showFitting();
    updateGeometry();
}

int ClampedLabel::heightForWidth(int width) const {
    if (whole_.isEmpty()) return 0;
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    return room(fitting(inner), inner).height() + margins.top() + margins.bottom();
}

QSize ClampedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(whole_) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

// Any width: the text is shortened to what the page gives it, never the page widened for it.
QSize ClampedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(QString(leastKept, QChar(u'x'))) + margins.left() + margins.right(),
            linesHeight(1) + margins.top() + margins.bottom()};
}

void ClampedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    showFitting();
}

void ClampedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        showFitting();
        updateGeometry();
    }
}

void ClampedLabel::showFitting() {
    const QString shown = fitting(contentsRect().width());
    if (shown != text()) setText(shown);
    const QString tip = isShortened() ? plainToolTip(whole_) : QString();
    if (tip != toolTip()) setToolTip(tip);
}

QString ClampedLabel::fitting(int width) const {
    const int limit = linesHeight(maxLines_);
    const auto fits = [&](const QString& text) {
        const QRect taken = room(text, width);
        return taken.width() <= width && taken.height() <= limit;
    };
    if (whole_.isEmpty() || fits(whole_)) return whole_;

    // A quoted name gives up its middle first: the sentence around it says what happened.
    QString text = whole_;
    const qsizetype start = whole_.indexOf(opening);
    const qsizetype end = start < 0 ? -1 : whole_.indexOf(closing, start + 1);
    if (end > start + 1) {
        const QString name = whole_.mid(start + 1, end - start - 1);
        const std::vector<qsizetype> starts = characterStarts(name);
        const int characters = static_cast<int>(starts.size()) - 1;
        const auto withName = [&](int kept) {
            return whole_.left(start + 1) + middleCut(name, starts, kept) + whole_.mid(end);
        };
        // An ellipsis in place of one character gains nothing.
        if (characters - 2 >= leastKept) {
            const int kept = largestFitting(leastKept, characters - 2, [&](int kept) { return fits(withName(kept)); });
            if (kept >= leastKept) return withName(kept);
            text = withName(leastKept);
        }
    }

    // Then the end goes, at a character's start, with trailing spaces.
    const std::vector<qsizetype> starts = characterStarts(text);
    const auto cutAt = [&](int characters) {
        QString cut = text.left(starts[characters]);
        while (!cut.isEmpty() && cut.back().isSpace()) cut.chop(1);
        return cut + ellipsis;
    };
    const int kept = largestFitting(1, static_cast<int>(starts.size()) - 2,
                                    [&](int characters) { return fits(cutAt(characters)); });
    return kept >= 1 ? cutAt(kept) : QString(ellipsis);
}

QRect ClampedLabel::room(const QString& text, int width) const {
    return fontMetrics().boundingRect(QRect(0, 0, std::max(width, 1), QWIDGETSIZE_MAX),
                                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

int ClampedLabel::linesHeight(int lines) const {
    QStringList sample;
    for (int line = 0; line < lines; ++line) sample << QStringLiteral("x");
    return room(sample.join(QChar(u'\n')), QWIDGETSIZE_MAX).height();
}

}  // namespace vandrel
