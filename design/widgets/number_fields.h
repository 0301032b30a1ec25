#pragma once

// The number boxes of the More-actions panel and the tools' controls, and the locale-aware writing and reading of their
// text, kept apart from the groups so that what a typed number means is testable alone.

#include <cstdint>
#include <functional>
#include <optional>

#include <QLineEdit>
#include <QLocale>

namespace vandrel {

// The text a number field shows in a locale: whole numbers in plain digits,
// decimals with at most two places and no trailing zeros; never grouped.
QString integerText(std::int64_t value, const QLocale& locale);
QString decimalText(double value, const QLocale& locale);
// Reads typed text back; none for empty, unreadable or non-finite text. A decimal the locale does
// not read is read with "." or "," as its decimal mark, and a group mark right after a leading zero
// ("0,004" in English) is the decimal mark.
std::optional<std::int64_t> readInteger(const QString& text, const QLocale& locale);
std::optional<double> readDecimal(const QString& text, const QLocale& locale);

// A small number box. The user's text is read in the widget's locale when
// editing finishes (Return or leaving the box) and handed to `onCommit`,
// none for an empty or unreadable box; what a missing value means is the
// caller's to decide. A value set while the user is typing in the focused
// box does not replace the typing.
template <class Number>
class NumberField : public QLineEdit {
public:
    NumberField(const QString& title, int width, QWidget* parent = nullptr);

    void setValue(std::optional<Number> value);
    std::optional<Number> value() const { return value_; }
    void setOnCommit(std::function<void(std::optional<Number>)> onCommit) { onCommit_ = std::move(onCommit); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void showValue();
    void commit();

    std::optional<Number> value_;
    std::function<void(std::optional<Number>)> onCommit_;
};

using IntField = NumberField<std::int64_t>;
using DecimalField = NumberField<double>;

extern template class NumberField<std::int64_t>;
extern template class NumberField<double>;

}  // namespace vandrel
