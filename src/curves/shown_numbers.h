#pragma once
// Numbers as the curves window shows them: in the user's locale (QLocale::system(), which
// follows LC_ALL / LC_NUMERIC / LANG, as the recording window does), its decimal separator, no
// group separators (a speed reads "25300", never "25,300" that a comma locale takes for 25.3).

#include <QLocale>
#include <QString>

namespace curves {

class ShownNumbers {
public:
    explicit ShownNumbers(const QLocale& locale = QLocale::system()) : m_locale(locale) {
        m_locale.setNumberOptions(QLocale::OmitGroupSeparator);
    }
    QString operator()(double value, int decimals) const {
        return m_locale.toString(value, 'f', decimals);
    }
    // A number text written with a point (the peak columns' cells) with the user's separator.
    QString localised(QString text) const {
        const QString point = m_locale.decimalPoint();
        if (point != QStringLiteral("."))
            text.replace(QLatin1Char('.'), point);
        return text;
    }
    const QLocale& locale() const { return m_locale; }

private:
    QLocale m_locale;
};

} // namespace curves
