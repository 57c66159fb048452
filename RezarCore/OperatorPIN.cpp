#include "RezarCore/OperatorPIN.h"

#include "RezarCore/ModelsText.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <array>

namespace {

// Characters with a numeric value that are not in the number categories: the CJK
// ideographs used as numerals (Unicode 14, Numeric_Type=Numeric).
constexpr std::array<char32_t, 81> numericIdeographs{
    0x3405, 0x3483, 0x382A, 0x3B4D, 0x4E00, 0x4E03, 0x4E07, 0x4E09, 0x4E5D, 0x4E8C, 0x4E94, 0x4E96,
    0x4EBF, 0x4EC0, 0x4EDF, 0x4EE8, 0x4F0D, 0x4F70, 0x5104, 0x5146, 0x5169, 0x516B, 0x516D, 0x5341,
    0x5343, 0x5344, 0x5345, 0x534C, 0x53C1, 0x53C2, 0x53C3, 0x53C4, 0x56DB, 0x58F1, 0x58F9, 0x5E7A,
    0x5EFE, 0x5EFF, 0x5F0C, 0x5F0D, 0x5F0E, 0x5F10, 0x62FE, 0x634C, 0x67D2, 0x6F06, 0x7396, 0x767E,
    0x8086, 0x842C, 0x8CAE, 0x8CB3, 0x8D30, 0x9621, 0x9646, 0x964C, 0x9678, 0x96F6, 0xF96B, 0xF973,
    0xF978, 0xF9B2, 0xF9D1, 0xF9D3, 0xF9FD, 0x20001, 0x20064, 0x200E2, 0x20121, 0x2092A, 0x20983,
    0x2098C, 0x2099C, 0x20AEA, 0x20AFD, 0x20B19, 0x22390, 0x22998, 0x23B1B, 0x2626D, 0x2F890,
};

bool isNumeric(char32_t c)
{
    return QChar::isNumber(c) || std::binary_search(numericIdeographs.cbegin(), numericIdeographs.cend(), c);
}

constexpr qsizetype digestLength = 64;

bool isLowerHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

bool validSalt(const QString &salt)
{
    if (salt.isEmpty() || salt.contains(QLatin1Char(':')))
        return false;
    // Characters are user-perceived characters; a text of at most 256 code units has at
    // most 256 of them.
    return salt.size() <= OperatorPIN::maximumSaltLength
        || graphemeCount(salt) <= OperatorPIN::maximumSaltLength;
}

} // namespace

QString OperatorPIN::digest(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool OperatorPIN::validInput(const QString &pin)
{
    if (pin.size() < minimumLength)
        return false;
    const QStringList characters = graphemeClusters(pin);
    if (characters.size() < minimumLength || characters.size() > maximumLength)
        return false;
    return std::all_of(characters.cbegin(), characters.cend(), [](const QString &c) {
        const QList<uint> points = c.toUcs4();
        return !points.isEmpty() && isNumeric(char32_t(points.first()));
    });
}

std::optional<QString> OperatorPIN::encode(const QString &pin, const QString &salt)
{
    if (!validInput(pin) || !validSalt(salt))
        return std::nullopt;
    return salt + QLatin1Char(':') + digest(salt + pin);
}

bool OperatorPIN::verify(const QString &pin, const QString &stored)
{
    if (stored.isEmpty())
        return true;
    if (!validInput(pin))
        return false;
    const QStringList parts = stored.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return false;
    const QString &salt = parts[0];
    const QString &storedDigest = parts[1];
    if (!validSalt(salt))
        return false;
    if (storedDigest.size() != digestLength || !std::all_of(storedDigest.cbegin(), storedDigest.cend(), isLowerHex))
        return false;
    const QByteArray expected = digest(salt + pin).toLatin1();
    const QByteArray given = storedDigest.toLatin1();
    // Every position is compared, whatever the first difference.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < digestLength; ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
    return difference == 0;
}

QString OperatorPIN::newSalt()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    QByteArray bytes(reinterpret_cast<const char *>(words.data()), qsizetype(sizeof(words)));
    bytes[6] = char((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = char((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toUpper();
}
