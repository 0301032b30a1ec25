#include "design/widgets/number_fields.h"

#include <cmath>

#include <QEvent>

#include "design/widgets/widget_support.h"

namespace vandrel {
namespace {

QLocale ungrouped(QLocale locale) {
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

QString textOf(std::int64_t value, const QLocale& locale) { return integerText(value, locale); }
QString textOf(double value, const QLocale& locale) { return decimalText(value, locale); }

template <class Number>
std::optional<Number> read(const QString& text, const QLocale& locale);
template <>
std::optional<std::int64_t> read(const QString& text, const QLocale& locale) {
    return readInteger(text, locale);
}
template <>
std::optional<double> read(const QString& text, const QLocale& locale) {
    return readDecimal(text, locale);
}

// The length of a leading sign, 0 without one.
qsizetype signLength(const QString& text, const QLocale& locale) {
    for (const QString& sign : {locale.negativeSign(), locale.positiveSign()}) {
        if (!sign.isEmpty() && text.startsWith(sign)) return sign.size();
    }
    return 0;
}

}  // namespace

QString integerText(std::int64_t value, const QLocale& locale) {
    return ungrouped(locale).toString(static_cast<qlonglong>(value));
}

QString decimalText(double value, const QLocale& locale) {
    QString text = ungrouped(locale).toString(value, 'f', 2);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text;
}

std::optional<std::int64_t> readInteger(const QString& text, const QLocale& locale) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    bool ok = false;
    const qlonglong value = locale.toLongLong(trimmed, &ok);
    if (!ok) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<double> readDecimal(const QString& text, const QLocale& locale) {
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    // No one groups the digits of a number below one: "0,004" in English is a decimal typed with the
    // other mark, not 4. Read a group mark right after a leading zero as the decimal mark.
    const qsizetype digits = signLength(trimmed, locale);
    if (QStringView(trimmed).sliced(digits).startsWith(locale.zeroDigit() + locale.groupSeparator())) {
        trimmed.replace(digits + locale.zeroDigit().size(), locale.groupSeparator().size(), locale.decimalPoint());
    }
    bool ok = false;
    double value = locale.toDouble(trimmed, &ok);
    // Every size the program shows is written with ".", and "," is the decimal mark of much of the
    // world: text the locale does not read ("1.5" in German, "1,5" in English) takes either as the
    // decimal mark rather than being dropped.
    if (!ok) value = QLocale::c().toDouble(QString(trimmed).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    // "nan" or "inf" would make a recipe that never equals itself.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

template <class Number>
NumberField<Number>::NumberField(const QString& title, int width, QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(title);
    setAccessibleName(title);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFont(uiFont(11));
    setFixedWidth(width);
    connect(this, &QLineEdit::editingFinished, this, [this] { commit(); });
}

template <class Number>
void NumberField<Number>::setValue(std::optional<Number> value) {
    value_ = value;
    if (hasFocus() && isModified()) return;
    showValue();
}

template <class Number>
void NumberField<Number>::showValue() {
    const QString text = value_ ? textOf(*value_, locale()) : QString();
    if (text != this->text()) setText(text);
    setModified(false);
}

template <class Number>
void NumberField<Number>::commit() {
    // editingFinished also comes when the box merely loses focus.
    if (!isModified()) return;
    setModified(false);
    const std::optional<Number> typed = read<Number>(text(), locale());
    if (onCommit_) onCommit_(typed);
}

template <class Number>
void NumberField<Number>::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::LocaleChange && !(hasFocus() && isModified())) showValue();
}

template class NumberField<std::int64_t>;
template class NumberField<double>;

}  // namespace vandrel
