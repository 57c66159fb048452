#pragma once
// The stored form of the operator PIN: a salt, ":" and the SHA-256 of the salt followed
// by the PIN in 64 lower-case hex digits. The PIN itself is never stored. A PIN is 4 to
// 12 numeric characters (user-perceived characters; digits of any script count, and the
// PIN is hashed exactly as typed). An empty stored record means no PIN is set.

#include <QString>

#include <optional>

class OperatorPIN {
public:
    OperatorPIN() = delete;

    static constexpr qsizetype minimumLength = 4;
    static constexpr qsizetype maximumLength = 12;
    static constexpr qsizetype maximumSaltLength = 256;

    // The record for `pin` and `salt`, or no value when the PIN is not valid or the salt
    // is empty, longer than 256 characters or holds ":".
    static std::optional<QString> encode(const QString &pin, const QString &salt);
    // Whether `pin` matches `stored`; true for every entry when `stored` is empty. The
    // digests are compared in constant time.
    static bool verify(const QString &pin, const QString &stored);
    // A fresh salt: the 36-character upper-case text of a random UUID drawn from the
    // system's secure random source.
    static QString newSalt();

    // Lower-case hex SHA-256 of the UTF-8 bytes of `text`.
    static QString digest(const QString &text);
    // Whether `pin` is 4 to 12 numeric characters.
    static bool validInput(const QString &pin);
};
