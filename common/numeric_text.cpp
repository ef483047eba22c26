#include "common/numeric_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace ob {

namespace {

bool IsIgnored(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}
bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Whether a number that does not fit a double is too large (rather than too
// small): the decimal order of its first non-zero digit plus its exponent.
bool IsHuge(const std::string& number) {
    const std::size_t e = number.find('e');
    const std::string mantissa = number.substr(0, e);
    long long order = 0;
    long long digitsBeforePoint = 0;
    bool seenPoint = false;
    bool seenNonZero = false;
    long long position = 0;
    for (const char c : mantissa) {
        if (c == '.') {
            seenPoint = true;
        } else if (c >= '0' && c <= '9') {
            if (!seenPoint) {
                ++digitsBeforePoint;
            }
            if (!seenNonZero && c != '0') {
                seenNonZero = true;
                order = position;
            }
            ++position;
        }
    }
    order = digitsBeforePoint - order;  // > 0: the first non-zero digit is before the point
    if (e != std::string::npos) {
        long long exponent = 0;
        for (std::size_t k = e + 1; k < number.size(); ++k) {
            if (exponent < 1'000'000'000) {
                exponent = exponent * 10 + (number[k] - '0');
            }
        }
        order += exponent;
    }
    return order > 0;
}

}  // namespace

double NumericValue(QStringView text) {
    // The accepted characters are gathered into a plain ASCII number that
    // std::from_chars reads; from_chars ignores the locale, which a Qt
    // application has set from the environment (a "," point would break strtod).
    std::string number;
    number.reserve(static_cast<std::size_t>(text.size()));
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipIgnored = [&] {
        while (i < n && IsIgnored(text[i])) {
            ++i;
        }
    };

    skipIgnored();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-') {
            number.push_back('-');
        }
        ++i;
    }
    bool anyDigit = false;
    bool point = false;
    for (;;) {
        skipIgnored();
        if (i >= n) {
            break;
        }
        const QChar c = text[i];
        if (IsDigit(c)) {
            number.push_back(static_cast<char>(c.unicode()));
            anyDigit = true;
        } else if (c == u'.' && !point) {
            number.push_back('.');
            point = true;
        } else {
            break;
        }
        ++i;
    }
    if (!anyDigit) {
        return 0;
    }

    // An exponent is its letter followed by digits, with no sign between them;
    // otherwise the number ends before the letter ("2e" and "12E-1" give 2 and 12).
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        ++i;
        skipIgnored();
        std::string exponent = "e";
        bool exponentDigit = false;
        for (;;) {
            skipIgnored();
            if (i >= n || !IsDigit(text[i])) {
                break;
            }
            exponent.push_back(static_cast<char>(text[i].unicode()));
            exponentDigit = true;
            ++i;
        }
        if (exponentDigit) {
            number += exponent;
        }
    }

    double value = 0;
    const char* first = number.data();
    const char* last = first + number.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range) {
        // Too large ("1e999") stays the largest finite number, so that every later
        // comparison and text form stays ordinary; too small is zero.
        const bool negative = number.front() == '-';
        if (IsHuge(number)) {
            const double max = std::numeric_limits<double>::max();
            return negative ? -max : max;
        }
        return negative ? -0.0 : 0.0;
    }
    if (ec != std::errc{}) {
        return 0;
    }
    return value;
}

QString ShortestDecimalText(double value) {
    if (!std::isfinite(value) || value == 0) {
        return QStringLiteral("0");
    }
    // Fixed notation without a precision is the shortest text that reads back
    // as the same number, never in exponent form.
    std::array<char, 400> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::fixed);
    if (ec != std::errc{}) {
        return QStringLiteral("0");
    }
    return QString::fromLatin1(buffer.data(), end - buffer.data());
}

QString SignPositionText(double value) {
    const QString digits = ShortestDecimalText(value);
    return digits.startsWith(u'-') ? digits : u' ' + digits;
}

}  // namespace ob
