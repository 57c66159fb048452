#include "RezarCore/SonyProtocol.h"

#include <gtest/gtest.h>

namespace {

TEST(SonyProtocol, DevicesFromAutoDetect)
{
    const QString output = QStringLiteral(
        "Model                          Port\n"
        "----------------------------------------------------------\n"
        "Sony Alpha-A7 III (Control)   usb:020,007\n"
        "Canon EOS 80D                  usb:001,004\n"
        "\tSONY ILCE-6400\t usb:3,12  \r\n"
        "Sony DSC on serial             serial:/dev/ttyS0\n");
    const QList<SonyDevice> devices = SonyProtocol::devices(output);
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0], (SonyDevice{QStringLiteral("Sony Alpha-A7 III (Control)"), QStringLiteral("usb:020,007"), QString()}));
    EXPECT_EQ(devices[1], (SonyDevice{QStringLiteral("SONY ILCE-6400"), QStringLiteral("usb:3,12"), QString()}));
}

TEST(SonyProtocol, PropertiesFromListAllConfig)
{
    const QString output = QStringLiteral(
        "/main/capturesettings/shutterspeed\n"
        "Label: Shutter Speed\n"
        "Readonly: 0\n"
        "Type: RADIO\n"
        "Current: 1/125\n"
        "Choice: 0 1/250\n"
        "Choice: 12 1/125\n"
        "Choice: 13\n"
        "Choice: x 1/60\n"
        "Choice:  1/30\n"
        "/main/imgsettings/iso\n"          // no END before the next block
        "  Label: ISO Speed  \n"
        "Readonly: 1\n"
        "Current: 6400\n"
        "Choice: 0 100\n"
        "END\n"
        "Current: ignored outside a block\n"
        "/main/status/serialnumber\n"
        "Label: Serial Number\n"
        "Readonly: 2\n"
        "Current: 123\n");
    const QList<CameraProperty> props = SonyProtocol::properties(output);
    ASSERT_EQ(props.size(), 3);
    EXPECT_EQ(props[0].key, u"/main/capturesettings/shutterspeed");
    EXPECT_EQ(props[0].label, u"Shutter Speed");
    EXPECT_FALSE(props[0].readOnly);
    ASSERT_EQ(props[0].choices.size(), 2);
    EXPECT_EQ(props[0].choices[1], (CameraChoice{12, QStringLiteral("1/125")}));
    EXPECT_EQ(props[0].currentValue, 12);
    EXPECT_EQ(props[1].label, u"ISO Speed");
    EXPECT_TRUE(props[1].readOnly);
    EXPECT_EQ(props[1].currentValue, 0);   // no choice is titled 6400
    EXPECT_EQ(props[2].current, u"123");
    EXPECT_FALSE(props[2].readOnly);
    EXPECT_EQ(props[2].code, 0u);
}

TEST(SonyProtocol, CaptureArgumentsKeepEveryValueWhole)
{
    const SonyDevice device{QStringLiteral("Sony \"A7\"; $(reboot)"), QStringLiteral("usb:001,002"), QString()};
    EXPECT_EQ(SonyProtocol::captureArguments(device, QStringLiteral("/tmp/x/camera-%03n.%C")),
              (QStringList{QStringLiteral("--camera"), device.model, QStringLiteral("--port"), device.port,
                           QStringLiteral("--capture-image-and-download"), QStringLiteral("--keep"),
                           QStringLiteral("--filename"), QStringLiteral("/tmp/x/camera-%03n.%C")}));
}

} // namespace
