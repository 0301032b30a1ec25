#pragma once

// Small pieces shared by the readers of PDF content streams.

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

namespace vandrel::pdf {

// The current transformation matrix [a b c d tx ty].
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // M x this: the order in which "cm" and a form's /Matrix apply a new matrix.
    Matrix premultiplied(const Matrix& m) const {
        return {m.a * a + m.b * c, m.a * b + m.b * d,        m.c * a + m.d * c,
                m.c * b + m.d * d, m.tx * a + m.ty * c + tx, m.tx * b + m.ty * d + ty};
    }
};

// A numeric operand, locale-free; one that cannot be read counts as 0.
inline double parseNumber(const std::string& text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() && std::isfinite(value) ? value : 0;
}

}  // namespace vandrel::pdf
