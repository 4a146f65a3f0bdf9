/*
 * Turns a text into a black-on-white QR image with libqrencode and paints it on a white panel,
 * with a caption above and the address below. setAddress encodes once per call, and paintEvent
 * only scales the stored image.
 */
#include "JoinCode.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

QImage qrCodeImage(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Error correction M: a smudged or glaring projection still scans.
    const std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), QRcode_free);
    // The encoder gives null when the text cannot be encoded, and the caller then gets a null
    // image.
    if (!code)
        return {};
    constexpr int kQuiet = 4;
    const int width = code->width;
    QImage image(width + 2 * kQuiet, width + 2 * kQuiet, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    // Colour 0 is white, so filling with 0 makes the background and the four-module quiet zone in
    // one step.
    image.fill(0);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // The low bit of each module byte marks a dark module.
            if (code->data[y * width + x] & 1)
                image.setPixel(x + kQuiet, y + kQuiet, 1);
        }
    }
    return image;
}

JoinCode::JoinCode(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void JoinCode::setAddress(const QString &address, const QString &why)
{
    m_address = address;
    m_why = why;
    // An empty address keeps the image null, and the panel then shows the reason text instead of a
    // code.
    m_code = address.isEmpty() ? QImage() : qrCodeImage(address);
    update();
}

void JoinCode::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    // Worked example: a 700 px high panel gives a caption band of 50, a 33 px font and a 75 px top
    // line.
    const int caption = std::max(24, height() / 14);
    QFont font = this->font();
    font.setPixelSize(caption * 2 / 3);
    painter.setFont(font);
    const QRect top(0, 0, width(), caption * 3 / 2);
    painter.drawText(top, Qt::AlignCenter, QStringLiteral("手机扫码加入抢答"));
    if (m_code.isNull()) {
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                         m_why.isEmpty() ? QStringLiteral("网页端口未开启") : m_why);
        return;
    }
    // Whole pixels per module, as large as the panel allows: sharp edges scan best.
    const int room = std::min(width(), height() - 3 * caption) - 20;
    // The scale is at least 1, so a small panel still draws the code, even if it runs past the
    // edges.
    const int scale = std::max(1, room / m_code.width());
    const int side = m_code.width() * scale;
    const QRect code((width() - side) / 2, top.bottom() + 1, side, side);
    painter.drawImage(code, m_code);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, code.bottom() + 1, width(), height() - code.bottom() - 1), Qt::AlignCenter, m_address);
}
