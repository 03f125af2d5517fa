#pragma once

#include "numbers/decimal.h"
#include "numbers/number_error.h"

#include <cmath>
#include <compare>
#include <cstdint>
#include <variant>

namespace numbers {

// The three number kinds of the system, as distinct types so that every step of a computation
// says which kind it works in:
//   Real    - an IEEE 754 double;
//   Whole   - a small signed integer (the constants 0, 2, 60, 100, 1000 and the interval 20);
//   Decimal - the exact decimal (decimal.h).
// None converts implicitly from a plain double or int. Mixing follows one rule set:
//   Decimal with Real or Whole  -> the other becomes a Decimal first (a Real by 15 significant
//                                  digits), the operation is done in Decimal;
//   Real and Whole only         -> done in Real.
// Comparisons compare values by the same rule.

class Real {
public:
    constexpr explicit Real(double value) : m_value(value) {}
    constexpr double value() const { return m_value; }

private:
    double m_value;
};

class Whole {
public:
    constexpr explicit Whole(std::int32_t value) : m_value(value) {}
    constexpr std::int32_t value() const { return m_value; }

private:
    std::int32_t m_value;
};

// Conversions to the exact decimal.
inline Decimal toDecimal(Real r) { return Decimal::fromDouble(r.value()); }
inline Decimal toDecimal(Whole w) { return Decimal::fromInteger(w.value()); }
inline Decimal toDecimal(const Decimal& d) { return d; }
inline Real toReal(Whole w) { return Real(static_cast<double>(w.value())); }
inline Real toReal(Real r) { return r; }

namespace detail {
// A double result that is not finite is an overflow of the double kind.
inline Real checkedReal(double v, const char* operation) {
    if (!std::isfinite(v))
        throw NumberError(std::string("overflow in double ") + operation);
    return Real(v);
}
inline Real realDivide(double a, double b) {
    if (b == 0.0)
        throw NumberError("division by zero in double division");
    return checkedReal(a / b, "division");
}
} // namespace detail

// Real and Whole only: done in Real.
template <class A, class B>
concept RealOrWhole = (std::same_as<A, Real> || std::same_as<A, Whole>) &&
                      (std::same_as<B, Real> || std::same_as<B, Whole>);

template <class A, class B>
    requires RealOrWhole<A, B>
Real operator+(A a, B b) {
    return detail::checkedReal(toReal(a).value() + toReal(b).value(), "addition");
}
template <class A, class B>
    requires RealOrWhole<A, B>
Real operator-(A a, B b) {
    return detail::checkedReal(toReal(a).value() - toReal(b).value(), "subtraction");
}
template <class A, class B>
    requires RealOrWhole<A, B>
Real operator*(A a, B b) {
    return detail::checkedReal(toReal(a).value() * toReal(b).value(), "multiplication");
}
template <class A, class B>
    requires RealOrWhole<A, B>
Real operator/(A a, B b) {
    return detail::realDivide(toReal(a).value(), toReal(b).value());
}
template <class A, class B>
    requires RealOrWhole<A, B>
bool operator==(A a, B b) {
    return toReal(a).value() == toReal(b).value();
}
template <class A, class B>
    requires RealOrWhole<A, B>
std::partial_ordering operator<=>(A a, B b) {
    return toReal(a).value() <=> toReal(b).value();
}

// A Decimal with a Real or a Whole: done in Decimal.
template <class A>
concept RealOrWholeOne = std::same_as<A, Real> || std::same_as<A, Whole>;

template <RealOrWholeOne B> Decimal operator+(const Decimal& a, B b) { return a + toDecimal(b); }
template <RealOrWholeOne B> Decimal operator-(const Decimal& a, B b) { return a - toDecimal(b); }
template <RealOrWholeOne B> Decimal operator*(const Decimal& a, B b) { return a * toDecimal(b); }
template <RealOrWholeOne B> Decimal operator/(const Decimal& a, B b) { return a / toDecimal(b); }
template <RealOrWholeOne A> Decimal operator+(A a, const Decimal& b) { return toDecimal(a) + b; }
template <RealOrWholeOne A> Decimal operator-(A a, const Decimal& b) { return toDecimal(a) - b; }
template <RealOrWholeOne A> Decimal operator*(A a, const Decimal& b) { return toDecimal(a) * b; }
template <RealOrWholeOne A> Decimal operator/(A a, const Decimal& b) { return toDecimal(a) / b; }
template <RealOrWholeOne B> bool operator==(const Decimal& a, B b) { return a == toDecimal(b); }
template <RealOrWholeOne B> std::strong_ordering operator<=>(const Decimal& a, B b) {
    return a <=> toDecimal(b);
}

// A value whose kind is decided while the program runs: a report cell that is "the whole
// number 0, or an exact decimal". Arithmetic on it follows the same mixing rules.
class Number {
public:
    using Value = std::variant<Real, Whole, Decimal>;

    Number(Real r) : m_value(r) {}
    Number(Whole w) : m_value(w) {}
    Number(const Decimal& d) : m_value(d) {}

    const Value& value() const { return m_value; }
    bool isReal() const { return std::holds_alternative<Real>(m_value); }
    bool isWhole() const { return std::holds_alternative<Whole>(m_value); }
    bool isDecimal() const { return std::holds_alternative<Decimal>(m_value); }

    // The value in the exact decimal kind (a Real by 15 significant digits).
    Decimal toDecimal() const {
        return std::visit([](const auto& v) { return numbers::toDecimal(v); }, m_value);
    }

private:
    Value m_value;
};

namespace detail {
template <class Op> Number combine(const Number& a, const Number& b, Op op) {
    return std::visit([&](const auto& x, const auto& y) { return Number(op(x, y)); }, a.value(),
                      b.value());
}
} // namespace detail

inline Number operator+(const Number& a, const Number& b) {
    return detail::combine(a, b, [](const auto& x, const auto& y) { return x + y; });
}
inline Number operator-(const Number& a, const Number& b) {
    return detail::combine(a, b, [](const auto& x, const auto& y) { return x - y; });
}
inline Number operator*(const Number& a, const Number& b) {
    return detail::combine(a, b, [](const auto& x, const auto& y) { return x * y; });
}
inline Number operator/(const Number& a, const Number& b) {
    return detail::combine(a, b, [](const auto& x, const auto& y) { return x / y; });
}
inline bool operator==(const Number& a, const Number& b) {
    return std::visit([](const auto& x, const auto& y) { return x == y; }, a.value(), b.value());
}
inline std::partial_ordering operator<=>(const Number& a, const Number& b) {
    return std::visit(
        [](const auto& x, const auto& y) -> std::partial_ordering { return x <=> y; },
        a.value(), b.value());
}

} // namespace numbers
