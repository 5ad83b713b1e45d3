// Numeric comparison of dotted versions, by digit strings so that a part of
// any length compares without overflow.
#include "app/versionnumber.h"

#include <QStringList>

namespace {

// Compares two digit strings as numbers: -1, 0 or 1.
int compareDigits(QString a, QString b)
{
    // Zeros go first because the size test below ranks the longer string higher: "010" must shrink
    // to "10" to equal it. One digit is kept, so "000" ends as "0".
    while (a.size() > 1 && a.startsWith(QLatin1Char('0'))) {
        a.remove(0, 1);
    }
    while (b.size() > 1 && b.startsWith(QLatin1Char('0'))) {
        b.remove(0, 1);
    }
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    const int order = a.compare(b);
    // QString::compare promises only a sign, so the result is folded to -1, 0 or 1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

QStringList partsOf(const QString& version)
{
    return isValidVersion(version) ? version.split(QLatin1Char('.')) : QStringList{QStringLiteral("0")};
}

} // namespace

bool isValidVersion(const QString& version)
{
    if (version.isEmpty() || version.size() > maxVersionLength) {
        return false;
    }
    bool previousWasDigit = false;
    for (const QChar c : version) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            previousWasDigit = true;
        } else if (c == QLatin1Char('.') && previousWasDigit) {
            // Clearing the flag rejects the second dot of "1..2" and makes a trailing dot, as in
            // "1.", return false.
            previousWasDigit = false;
        } else {
            return false;
        }
    }
    return previousWasDigit;
}

bool isNewerVersion(const QString& candidate, const QString& current)
{
    if (!isValidVersion(candidate)) {
        return false;
    }
    const QStringList a = partsOf(candidate);
    const QStringList b = partsOf(current);
    const QString zero = QStringLiteral("0");
    for (int i = 0; i < qMax(a.size(), b.size()); ++i) {
        // Against 2.0.9, 2.0.10 is decided at the third part, where "10" has more digits than "9";
        // the first differing part settles the answer.
        const int order = compareDigits(i < a.size() ? a[i] : zero, i < b.size() ? b[i] : zero);
        if (order != 0) {
            return order > 0;
        }
    }
    return false;
}
