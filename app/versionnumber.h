// Version numbers as the update service and the settings store carry them:
// digits separated by dots ("2.0.10"), compared part by part as numbers.
#pragma once

#include <QString>

// The longest version text taken from outside.
inline constexpr int maxVersionLength = 32;

// Digits and single dots, starting and ending with a digit, at most
// maxVersionLength characters.
bool isValidVersion(const QString& version);

// candidate is a valid version above current; missing parts count as 0, so
// 2.0 and 2.0.0 are equal. An invalid candidate is never newer; an invalid
// current counts as 0.
bool isNewerVersion(const QString& candidate, const QString& current);
