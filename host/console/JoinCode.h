#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// The QR code of a text, one pixel per module with a quiet zone of four modules, black on
// white; a null image when the text does not fit a QR code.
QImage qrCodeImage(const QString &text);

// How phones join: the QR code of the web page's address, large enough to scan from the back
// rows, with the address printed beneath it. Without an address it says why there is none.
class JoinCode : public QWidget
{
    Q_OBJECT
public:
    explicit JoinCode(QWidget *parent = nullptr);

    // address: the page's address, empty while the web port is closed; why: what to say then.
    void setAddress(const QString &address, const QString &why = {});
    QString address() const { return m_address; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_address;
    QString m_why;
    QImage m_code;
};
