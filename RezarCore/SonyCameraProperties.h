#pragma once
// The values that travel between the camera transports, the camera controller and the
// camera settings screen: a camera found by a scan, one exposure setting with its choices,
// and the reader of the properties JSON that the Sony SDK shim writes.
//
// Properties JSON: one array of objects {"code","key","type","current","writable","values"}.
// The reader accepts any layout and key order, ignores extra keys, and is all-or-nothing:
// one object that lacks a key or holds a value of the wrong type or range empties the whole
// result. Unsigned 64-bit values are read exactly (simdjson keeps integers as integers; a
// double cannot hold every 64-bit value). Titles are formatted in the C locale.

#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>

// One camera found by a scan; identified by `port` ("sdk:<index>" or "usb:<bus>,<device>").
struct SonyDevice {
    QString model;
    QString port;
    QString identity;   // SDK id text or hex of the id bytes; empty when the transport gives none

    friend bool operator==(const SonyDevice &, const SonyDevice &) = default;
};

// One selectable value: `index` is what is written back to the camera (the SDK's raw value
// taken as a signed 64-bit number, or gphoto2's choice number).
struct CameraChoice {
    std::int64_t index = 0;
    QString title;

    friend bool operator==(const CameraChoice &, const CameraChoice &) = default;
};

// One setting of the camera with its current value and the values it accepts now.
struct CameraProperty {
    QString key;
    std::uint32_t code = 0;
    QString label;
    QString current;
    std::int64_t currentValue = 0;
    bool readOnly = false;
    QList<CameraChoice> choices;

    CameraProperty() = default;
    explicit CameraProperty(const QString &key) : key(key) {}

    friend bool operator==(const CameraProperty &, const CameraProperty &) = default;
};

namespace SonyCameraProperties {

// One element of the properties JSON.
struct Raw {
    std::uint32_t code = 0;
    QString key;
    std::uint32_t type = 0;
    std::uint64_t current = 0;
    bool writable = false;
    QList<std::uint64_t> values;

    friend bool operator==(const Raw &, const Raw &) = default;
};

// The whole text as UTF-8 JSON; empty when it is not an array of complete elements.
QList<CameraProperty> decode(const QString &json);
QList<CameraProperty> decode(const QByteArray &utf8);
QList<CameraProperty> properties(const QList<Raw> &raws);

QString label(const QString &key);
QString title(const QString &key, std::uint64_t value);
QString shutterTitle(std::uint64_t value);
QString whiteBalanceTitle(std::uint64_t value);
QString exposureProgramTitle(std::uint64_t value);

} // namespace SonyCameraProperties

Q_DECLARE_METATYPE(SonyDevice)
Q_DECLARE_METATYPE(CameraProperty)
