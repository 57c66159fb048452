#include "RezarCore/StripPairLayout.h"

StripPairLayout::StripPairLayout(Paper sheet, StripPairSizing sizing)
    : sheet(sheet)
{
    const double W = sheet.width(), H = sheet.height();
    double g = std::min(H / 1800, W / 1200);
    if (sizing == StripPairSizing::actualSize)
        g = std::min(g, 1.0);
    const double w = 600 * g, h = 1800 * g;
    const double y = (H - h) / 2;
    const double x = sizing == StripPairSizing::actualSize ? (W - 2 * w) / 2 : 0;
    strips = {QRectF(x, y, w, h), QRectF(x + w, y, w, h)};
}

QList<double> StripPairLayout::cutPositions() const
{
    const double W = sheet.width();
    QList<double> cuts;
    for (const double x : {strips[0].left(), strips[0].right(), strips[1].right()}) {
        if (x > 0.5 && x < W - 0.5)
            cuts.append(x);
    }
    return cuts;
}

QString StripPairLayout::cuttingDescription() const
{
    const double W = sheet.width(), H = sheet.height();
    const SizeF mm = sheet.mmSize();
    // QString::asprintf formats numbers the same in every locale.
    const QString size = QString::asprintf("%.1f × %.1f cm", strips[0].width() * mm.width / W / 10,
                                           strips[0].height() * mm.height / H / 10);
    const QString pair = QStringLiteral("Hai dải ") + size;
    if (strips[0].x() < 0.5 && trailingMargin() < 0.5 && strips[0].y() < 0.5)
        return pair + QStringLiteral(" sát nhau, phủ kín tờ. Cắt một đường dọc chính giữa là được hai dải.");
    if (strips[0].y() < 0.5)
        return pair + QStringLiteral(" chạy hết chiều dài giấy, sát mép trái. Chỉ cắt 2 đường dọc: giữa hai dải và bỏ phần giấy dư khoảng ")
               + QString::asprintf("%.1f", trailingMargin() * mm.width / W)
               + QStringLiteral(" mm ở mép phải. Không cần cắt đầu/cuối hoặc mép trái.");
    return pair + QStringLiteral(" giữ kích thước gốc. Cắt giữa, xén lề hai bên và đầu/cuối. "
                                 "Dùng khi cần dải chuẩn 2 × 6 inch cho dao cắt hoặc bao ảnh.");
}
