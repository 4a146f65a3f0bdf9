/*
 * Tests the full-screen viewer that the main window opens for its Welcome_1 setting. It covers how
 * a file's MIME type and suffix pick a DocumentKind, how the setting becomes a path, and which
 * view each kind gets. It also covers how the viewer closes, which messages failures show, and how
 * Office files are converted by a soffice program found on PATH. init builds a fresh temporary
 * work folder holding one file of each kind, plus a new Tfrmmain on it; cleanup tears both down
 * and restores PATH. Most tests go through showWelcome, which runs checks inside the open viewer;
 * messages are read from the ScriptedDialogs shown list.
 */
#include "DocumentKind.h"
#include "DocumentViews.h"
#include "ErrorReporting.h"
#include "RushIni.h"
#include "ScriptedDialogs.h"
#include "TextCodec.h"
#include "TfrmFlash.h"
#include "Tfrmmain.h"

#include <QMediaPlayer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtEndian>
#include <QtTest>

#include <functional>

namespace {

// QVERIFY in a void helper only returns from the helper; the failure is still recorded against the
// running test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void writePdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(40);
    painter.setFont(font);
    for (int p = 1; p <= pages; ++p) {
        // newPage is called only between pages, since the writer already starts on the first. Each
        // page carries its own number, so the pages differ.
        if (p > 1)
            writer.newPage();
        painter.drawText(QRect(0, 0, writer.width(), writer.height() / 2), Qt::AlignCenter,
                         QStringLiteral("Rules, page %1").arg(p));
    }
}

// Half a second of a 440 Hz tone, 8 kHz, 16-bit mono PCM.
QByteArray wavTone()
{
    constexpr quint32 kRate = 8000;
    QByteArray samples;
    // kRate / 2 gives 4000 samples of amplitude 8000, which is 8000 bytes of sample data.
    for (quint32 i = 0; i < kRate / 2; ++i) {
        const qint16 v = qint16(8000 * std::sin(2 * M_PI * 440 * i / kRate));
        samples.append(reinterpret_cast<const char *>(&v), 2);
    }
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) { v = qToLittleEndian(v); wav.append(reinterpret_cast<const char *>(&v), 4); };
    const auto u16 = [&wav](quint16 v) { v = qToLittleEndian(v); wav.append(reinterpret_cast<const char *>(&v), 2); };
    wav += "RIFF";
    // The RIFF size counts everything after this field: 4 bytes of "WAVE", the 24-byte fmt chunk
    // with its header, and the 8-byte data header. That makes 36 plus the 8000 sample bytes, 8036
    // in all.
    u32(36 + quint32(samples.size()));
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    // 8000 samples a second at 2 bytes each gives 16000 bytes a second; the next field, 2, is the
    // size of one sample frame.
    u32(kRate * 2);
    u16(2);
    u16(16);
    wav += "data";
    u32(quint32(samples.size()));
    return wav + samples;
}

// A short uncompressed AVI: ten 32 x 24 frames at 10 frames a second.
QByteArray aviClip()
{
    // Each frame is 32 × 24 pixels of 3 bytes, 2304 bytes.
    constexpr quint32 kW = 32, kH = 24, kFrames = 10, kFrameBytes = kW * kH * 3;
    const auto le32 = [](quint32 v) {
        v = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<const char *>(&v), 4);
    };
    const auto le16 = [](quint16 v) {
        v = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<const char *>(&v), 2);
    };
    // chunk writes the four-character id, the data length and the data. After odd-length data it
    // adds one zero byte, since RIFF chunks start on even offsets; the length field still gives
    // the unpadded size.
    const auto chunk = [&](const char *id, const QByteArray &data) {
        QByteArray c = QByteArray(id, 4) + le32(quint32(data.size())) + data;
        if (data.size() % 2)
            c += '\0';
        return c;
    };
    // A list is a LIST chunk whose data begins with its four-character type.
    const auto list = [&](const char *type, const QByteArray &data) { return chunk("LIST", QByteArray(type, 4) + data); };

    const QByteArray avih = le32(100000) + le32(kFrameBytes * 10) + le32(0) + le32(0x10) + le32(kFrames) + le32(0) +
                            le32(1) + le32(kFrameBytes) + le32(kW) + le32(kH) + QByteArray(16, '\0');
    const QByteArray strh = QByteArray("vids") + QByteArray(4, '\0') + le32(0) + le16(0) + le16(0) + le32(0) + le32(1) +
                            le32(10) + le32(0) + le32(kFrames) + le32(kFrameBytes) + le32(0xFFFFFFFF) + le32(0) +
                            le16(0) + le16(0) + le16(quint16(kW)) + le16(quint16(kH));
    const QByteArray strf = le32(40) + le32(kW) + le32(kH) + le16(1) + le16(24) + le32(0) + le32(kFrameBytes) +
                            le32(0) + le32(0) + le32(0) + le32(0);
    // hdrl holds avih and a strl list, and the strl list holds the stream's strh and strf chunks.
    const QByteArray hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    QByteArray movi;
    for (quint32 f = 0; f < kFrames; ++f)
        movi += chunk("00db", QByteArray(int(kFrameBytes), char(f * 20)));
    const QByteArray body = QByteArray("AVI ") + hdrl + list("movi", movi);
    // The outer RIFF size covers "AVI " plus both lists.
    return QByteArray("RIFF") + le32(quint32(body.size())) + body;
}

} // namespace

class TestViewer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void kindFromType_data();
    void kindFromType();
    void pathResolution_data();
    void pathResolution();
    void eachKindOpens_data();
    void eachKindOpens();
    void textInBothEncodings_data();
    void textInBothEncodings();
    void pictureFitsWithoutDistortion();
    void pdfPagesTurnWithKeys();
    void closing_data();
    void closing();
    void cannotBeShown_data();
    void cannotBeShown();
    void officeThroughLibreOffice();
    void brokenVideoGivesAMessage();
    void leavingDuringAConversionEndsIt();

private:
    QString fixture(const QString &name) const { return m_dir->filePath(name); }
    // Sets Welcome_1 and opens it from the menu; inside runs while the viewer is shown (once its
    // view is ready) and must close it. Returns whether a viewer was shown.
    bool showWelcome(const QString &value, const std::function<void(TfrmFlash *)> &inside);

    // A new folder is made for each test; every file a test writes lives in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The window's RushIni is where showWelcome writes Welcome_1.
    std::unique_ptr<Tfrmmain> m_window;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    // PATH as it was at the start, restored after each test because several tests narrow PATH to
    // control which soffice is found.
    QByteArray m_savedPath;
};

void TestViewer::initTestCase()
{
    // Test mode keeps QStandardPaths away from the user's own folders.
    QStandardPaths::setTestModeEnabled(true);
    // Without this, closing the last window (the viewer, or the main window at cleanup) could quit
    // the application mid-run.
    QApplication::setQuitOnLastWindowClosed(false);
    m_savedPath = qgetenv("PATH");
}

void TestViewer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_dialogs = std::make_unique<ScriptedDialogs>();
    // The temporary folder is the work folder, where bare names in Welcome_1 are looked up (see
    // pathResolution).
    m_window = std::make_unique<Tfrmmain>(m_dir->path(), QString(), nullptr, nullptr, HostCore::Threading::Inline);
    m_window->show();
    // Tests start driving the window only once it is actually on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    // The fixtures: every kind the quiz master puts on screen.
    writeFile(fixture(QStringLiteral("welcome.html")),
              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Welcome</title>"
              "<style>body { background: rgb(10, 20, 30); color: white; }</style></head>"
              "<body><h1>\xe6\xac\xa2\xe8\xbf\x8e</h1><img src=\"logo.png\"></body></html>");
    QImage logo(400, 100, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    QVERIFY(logo.save(fixture(QStringLiteral("logo.png"))));
    writePdf(fixture(QStringLiteral("rules.pdf")), 3);
    // spinner.gif is copied from the test data; every other file here is generated.
    QVERIFY(QFile::copy(QFINDTESTDATA("fixtures/spinner.gif"), fixture(QStringLiteral("spinner.gif"))));
    // rules.txt is GB18030-encoded, so the text view must recognise a non-UTF-8 encoding; utf8.txt
    // holds similar text in UTF-8.
    writeFile(fixture(QStringLiteral("rules.txt")), TextCodec::toGb18030(QStringLiteral("比赛规则：抢答前按键为犯规。\n")));
    writeFile(fixture(QStringLiteral("utf8.txt")), QStringLiteral("比赛规则：UTF-8 文本。\n").toUtf8());
    writeFile(fixture(QStringLiteral("rules.md")), QStringLiteral("# 比赛规则\n\n- 第一条\n- 第二条\n").toUtf8());
    writeFile(fixture(QStringLiteral("cue.wav")), wavTone());
    writeFile(fixture(QStringLiteral("clip.avi")), aviClip());
}

void TestViewer::cleanup()
{
    // The window goes first, while the folder it works in and the dialog recorder still exist.
    m_window.reset();
    m_dialogs.reset();
    m_dir.reset();
    // Undoes any PATH change a test made.
    qputenv("PATH", m_savedPath);
}

void TestViewer::kindFromType_data()
{
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<DocumentKind>("kind");
    QTest::newRow("html") << "text/html" << "html" << DocumentKind::Web;
    // Suffixes match in any case. A known suffix decides even when the MIME type is generic
    // (octet-stream, zip) or points elsewhere (text/rtf), while a zip without such a suffix stays
    // Unknown.
    QTest::newRow("htm by name only") << "application/octet-stream" << "HTM" << DocumentKind::Web;
    QTest::newRow("pdf") << "application/pdf" << "pdf" << DocumentKind::Pdf;
    QTest::newRow("png") << "image/png" << "png" << DocumentKind::Picture;
    QTest::newRow("webp") << "image/webp" << "webp" << DocumentKind::Picture;
    QTest::newRow("text") << "text/plain" << "txt" << DocumentKind::Text;
    QTest::newRow("markdown") << "text/markdown" << "md" << DocumentKind::Markdown;
    QTest::newRow("wav") << "audio/x-wav" << "wav" << DocumentKind::Audio;
    QTest::newRow("mp4") << "video/mp4" << "mp4" << DocumentKind::Video;
    QTest::newRow("docx") << "application/vnd.openxmlformats-officedocument.wordprocessingml.document" << "docx"
                          << DocumentKind::Office;
    QTest::newRow("pptx is office, though a zip") << "application/zip" << "pptx" << DocumentKind::Office;
    QTest::newRow("odp") << "application/vnd.oasis.opendocument.presentation" << "odp" << DocumentKind::Office;
    QTest::newRow("rtf is office, though text") << "text/rtf" << "rtf" << DocumentKind::Office;
    QTest::newRow("xls") << "application/vnd.ms-excel" << "xls" << DocumentKind::Office;
    QTest::newRow("unknown") << "application/octet-stream" << "bin" << DocumentKind::Unknown;
    QTest::newRow("zip") << "application/zip" << "zip" << DocumentKind::Unknown;
}

void TestViewer::kindFromType()
{
    QFETCH(QString, mime);
    QFETCH(QString, suffix);
    QFETCH(DocumentKind, kind);
    QCOMPARE(documentKindOf(mime, suffix), kind);
}

bool TestViewer::showWelcome(const QString &value, const std::function<void(TfrmFlash *)> &inside)
{
    // The setting is written before welcomeExecute reads it.
    RushIni::write(m_window->RushIni, RushIni::Welcome_1, value);
    bool shown = false;
    // viewerOpened fires as the viewer is created, so shown becomes true whether or not the checks
    // in inside later pass.
    const auto connection = connect(m_window.get(), &Tfrmmain::viewerOpened, this, [&](TfrmFlash *flash) {
        shown = true;
        // Once the window is up and its view in place.
        QTimer::singleShot(0, flash, [flash, inside] {
            // While there is no view yet, or only the QLabel notice shown during a conversion,
            // this waits up to 20 s for the real view. If the wait times out, inside still runs
            // and its own checks fail.
            if (!flash->ATViewer() || flash->ATViewer()->inherits("QLabel"))
                (void)QTest::qWaitFor([flash] { return flash->ATViewer() && !flash->ATViewer()->inherits("QLabel"); }, 20000);
            inside(flash);
            // Rejecting closes a viewer that inside left open so welcomeExecute can return; a
            // viewer that closed itself is left alone.
            if (flash->isVisible())
                flash->reject();
        });
    });
    // shown, and whatever inside recorded, are read after this returns, so the tests rely on it
    // returning only once the viewer has closed.
    m_window->welcomeExecute();
    // Disconnecting stops this lambda, which refers to locals, from firing on later opens.
    disconnect(connection);
    return shown;
}

void TestViewer::pathResolution_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("shown");
    QTest::newRow("bare name in the work folder") << "rules.txt" << true;
    QTest::newRow("absolute path, used unchanged") << "<dir>/rules.txt" << true;
    QTest::newRow("empty key") << "" << false;
    QTest::newRow("missing file") << "absent.txt" << false;
    QTest::newRow("a folder is no file") << "<dir>" << false;
}

void TestViewer::pathResolution()
{
    QFETCH(QString, value);
    QFETCH(bool, shown);
    // <dir> stands for the temporary folder, which turns the row into an absolute path.
    value.replace(QStringLiteral("<dir>"), m_dir->path());
    QString file;
    const bool wasShown = showWelcome(value, [&file](TfrmFlash *) {});
    QCOMPARE(wasShown, shown);
    if (shown) {
        // Canonical paths make a bare name resolved against the work folder and an absolute path
        // compare equal despite symlinks in the temporary path.
        QCOMPARE(QFileInfo(m_window->WelcomeFile).canonicalFilePath(), QFileInfo(fixture(QStringLiteral("rules.txt"))).canonicalFilePath());
        QVERIFY(m_dialogs->shown.isEmpty());
    } else {
        // Each failing case (empty key, missing file, folder) gives exactly one information
        // message with the same text and caption.
        QCOMPARE(m_dialogs->shown.size(), 1);
        QCOMPARE(m_dialogs->shown[0].text, QStringLiteral("文件不存在!"));
        QCOMPARE(m_dialogs->shown[0].caption, QStringLiteral("提示"));
        QCOMPARE(m_dialogs->shown[0].icon, Dialogs::Icon::Information);
    }
}

void TestViewer::eachKindOpens_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<DocumentKind>("kind");
    QTest::addColumn<QString>("viewClass");
    QTest::newRow("web page") << "welcome.html" << DocumentKind::Web << "QWebEngineView";
    QTest::newRow("pdf") << "rules.pdf" << DocumentKind::Pdf << "QPdfView";
    QTest::newRow("png") << "logo.png" << DocumentKind::Picture << "PictureView";
    QTest::newRow("animated gif") << "spinner.gif" << DocumentKind::Picture << "PictureView";
    QTest::newRow("gb2312 text") << "rules.txt" << DocumentKind::Text << "QPlainTextEdit";
    QTest::newRow("markdown") << "rules.md" << DocumentKind::Markdown << "QTextBrowser";
    QTest::newRow("wav") << "cue.wav" << DocumentKind::Audio << "MediaView";
    QTest::newRow("video") << "clip.avi" << DocumentKind::Video << "MediaView";
}

void TestViewer::eachKindOpens()
{
    QFETCH(QString, file);
    QFETCH(DocumentKind, kind);
    QFETCH(QString, viewClass);
    bool checked = false;
    const bool shown = showWelcome(file, [&](TfrmFlash *flash) {
        QCOMPARE(flash->kind(), kind);
        // On failure, the actual class name of the view is printed.
        QVERIFY2(flash->ATViewer()->inherits(viewClass.toLatin1()), flash->ATViewer()->metaObject()->className());
        // The viewer is frameless and full-screen, and both it and its view carry tooltips naming
        // the closing keys.
        QVERIFY(flash->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(flash->windowState() & Qt::WindowFullScreen);
        QCOMPARE(flash->toolTip(), QStringLiteral("回车或空格返回"));
        QCOMPARE(flash->ATViewer()->toolTip(), QStringLiteral("Alt+F4/回车/Esc返回"));
        if (kind == DocumentKind::Web) {
            auto *web = qobject_cast<QWebEngineView *>(flash->ATViewer());
            // Pages load asynchronously; the title appears only once loading is done, within 20 s.
            QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("Welcome"), 20000);
            // The style sheet applied, as a browser applies it.
            QVariant background;
            // runJavaScript answers later through the callback, so its result is polled with a 10
            // s limit.
            web->page()->runJavaScript(QStringLiteral("getComputedStyle(document.body).backgroundColor"),
                                       [&background](const QVariant &v) { background = v; });
            QTRY_COMPARE_WITH_TIMEOUT(background.toString(), QStringLiteral("rgb(10, 20, 30)"), 10000);
        } else if (kind == DocumentKind::Picture) {
            // The inherits check above is what makes this cast match the view.
            auto *picture = static_cast<PictureView *>(flash->ATViewer());
            QVERIFY(!picture->frame().isNull());
            // Only the GIF is expected to report animation.
            QCOMPARE(picture->animated(), file.endsWith(QLatin1String(".gif")));
        } else if (kind == DocumentKind::Markdown) {
            auto *browser = static_cast<QTextBrowser *>(flash->ATViewer());
            QVERIFY(browser->toPlainText().contains(QStringLiteral("比赛规则")));
            QVERIFY(!browser->toPlainText().contains(u'#')); // rendered, not shown as source
        } else if (kind == DocumentKind::Audio || kind == DocumentKind::Video) {
            // The view comes from the media plugin; its parts are found as a user's tools would.
            auto *player = flash->ATViewer()->findChild<QMediaPlayer *>();
            auto *positionBar = flash->ATViewer()->findChild<QSlider *>();
            QVERIFY(player && positionBar);
            // The clip is to play once, not loop.
            QCOMPARE(player->loops(), 1);
            // Duration is known only after the media has loaded; a position bar with maximum 0
            // would mean it never loaded.
            QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 0, 10000);
            QCOMPARE(player->error(), QMediaPlayer::NoError);
            QVERIFY(positionBar->maximum() > 0);
        }
        // checked is set only if every check before it passed, since a failed check returns from
        // the lambda.
        checked = true;
    });
    QVERIFY(shown);
    QVERIFY(checked);
    // On failure, the first message text is printed; the condition keeps an empty list from being
    // indexed.
    QVERIFY2(m_dialogs->shown.isEmpty(), m_dialogs->shown.isEmpty() ? "" : qPrintable(m_dialogs->shown[0].text));
}

void TestViewer::textInBothEncodings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::newRow("gb2312") << "rules.txt" << "比赛规则：抢答前按键为犯规。";
    QTest::newRow("utf-8") << "utf8.txt" << "比赛规则：UTF-8 文本。";
}

void TestViewer::textInBothEncodings()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QString error;
    // createTextView is called directly, without a viewer window; the returned widget is owned
    // here.
    std::unique_ptr<QWidget> view(createTextView(fixture(file), nullptr, &error));
    auto *edit = qobject_cast<QPlainTextEdit *>(view.get());
    QVERIFY(edit);
    // trimmed drops the newline that both files end with.
    QCOMPARE(edit->toPlainText().trimmed(), text);
    QVERIFY(edit->isReadOnly());
    QCOMPARE(edit->font().pixelSize(), 13);
    QVERIFY(edit->font().fixedPitch());
}

void TestViewer::pictureFitsWithoutDistortion()
{
    PictureView view;
    QString error;
    QVERIFY(view.open(fixture(QStringLiteral("logo.png")), &error));
    view.resize(1000, 800);
    // 400 × 100 into 1000 × 800 scales by 2.5 in width and 8 in height. The smaller factor keeps
    // the shape, giving 1000 × 250, centred with (800 − 250) / 2 = 275 pixels above.
    const QRect placed = view.pictureRect();
    QCOMPARE(placed.width(), 1000);
    QCOMPARE(placed.height(), 250); // 400 x 100 scaled by 2.5 both ways
    QCOMPARE(placed.top(), (800 - 250) / 2);
    QImage shown(view.size(), QImage::Format_RGB32);
    view.render(&shown);
    // (500, 400) lies in the picture band from 275 to 525, while (500, 10) lies above it on the
    // black background.
    QCOMPARE(shown.pixelColor(500, 400), QColor(Qt::darkGreen));
    QCOMPARE(shown.pixelColor(500, 10), QColor(Qt::black));

    // The animated picture moves on by itself.
    PictureView spinner;
    QVERIFY(spinner.open(fixture(QStringLiteral("spinner.gif")), &error));
    const QRgb first = spinner.frame().pixel(20, 20);
    // This is polled with QTRY's default timeout until the animation shows another colour at that
    // point.
    QTRY_VERIFY(spinner.frame().pixel(20, 20) != first);
}

void TestViewer::pdfPagesTurnWithKeys()
{
    const bool shown = showWelcome(QStringLiteral("rules.pdf"), [](TfrmFlash *flash) {
        auto *pdf = qobject_cast<QPdfView *>(flash->ATViewer());
        QVERIFY(pdf);
        // writePdf gave the file three pages.
        QCOMPARE(pdf->document()->pageCount(), 3);
        QCOMPARE(pdf->zoomMode(), QPdfView::ZoomMode::FitInView);
        QCOMPARE(pdf->pageNavigator()->currentPage(), 0);
        // PageDown and Right each move forward one page.
        QTest::keyClick(pdf, Qt::Key_PageDown);
        QCOMPARE(pdf->pageNavigator()->currentPage(), 1);
        QTest::keyClick(pdf, Qt::Key_Right);
        QCOMPARE(pdf->pageNavigator()->currentPage(), 2);
        QTest::keyClick(pdf, Qt::Key_Down); // no page after the last
        QCOMPARE(pdf->pageNavigator()->currentPage(), 2);
        // PageUp and Up each go back one page, from 2 to 0.
        QTest::keyClick(pdf, Qt::Key_PageUp);
        QTest::keyClick(pdf, Qt::Key_Up);
        QCOMPARE(pdf->pageNavigator()->currentPage(), 0);
        // Page keys must not close the viewer.
        QVERIFY(flash->isVisible());
    });
    QVERIFY(shown);
}

void TestViewer::closing_data()
{
    QTest::addColumn<QString>("how");
    // One row for each way of closing, named after it.
    for (const char *how : {"Enter", "Return", "Space", "Escape", "Alt+F4", "double-click", "focus back"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

void TestViewer::closing()
{
    QFETCH(QString, how);
    bool closedByIt = false;
    const bool shown = showWelcome(QStringLiteral("rules.txt"), [&](TfrmFlash *flash) {
        QWidget *view = flash->ATViewer();
        // Keys reach only an active window, hence the wait.
        QVERIFY(QTest::qWaitForWindowActive(flash));
        // Keys go to the view, which has the focus; the window takes them first.
        if (how == QLatin1String("Enter"))
            QTest::keyClick(view, Qt::Key_Enter);
        else if (how == QLatin1String("Return"))
            QTest::keyClick(view, Qt::Key_Return);
        else if (how == QLatin1String("Space"))
            QTest::keyClick(view, Qt::Key_Space);
        else if (how == QLatin1String("Escape"))
            QTest::keyClick(view, Qt::Key_Escape);
        else if (how == QLatin1String("Alt+F4"))
            QTest::keyClick(view, Qt::Key_F4, Qt::AltModifier);
        else if (how == QLatin1String("double-click"))
            QTest::mouseDClick(static_cast<QPlainTextEdit *>(view)->viewport(), Qt::LeftButton);
        else {
            // The focus leaves for another program and comes back.
            QVERIFY(flash->isVisible());
            // Losing activation alone leaves the viewer open; getting it back closes the viewer,
            // which is polled because activation arrives through events.
            QApplication::setActiveWindow(nullptr);
            QVERIFY(flash->isVisible());
            QApplication::setActiveWindow(flash);
            QTRY_VERIFY(!flash->isVisible());
        }
        // This is read before showWelcome would reject the viewer itself, so only a close caused
        // by the action counts.
        closedByIt = !flash->isVisible();
    });
    QVERIFY(shown);
    QVERIFY(closedByIt);
    // Closing the viewer leaves the main window up.
    QVERIFY(m_window->isVisible());
}

void TestViewer::cannotBeShown_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("corrupt pdf") << "broken.pdf" << QByteArray("%PDF-1.4\nthis is not a PDF at all") << "PDF 文档无法显示";
    QTest::newRow("unknown type") << "data.xyz" << QByteArray("\x01\x02\x03\x04\x05\x00\xff", 7) << "不支持这种文件类型";
    QTest::newRow("picture that is none") << "fake.png" << QByteArray("\x89PNG\r\n\x1a\n garbage", 16) << "图片无法显示";
    QTest::newRow("office without LibreOffice") << "rules.docx" << QByteArray("PK\x03\x04", 4) << "LibreOffice";
}

void TestViewer::cannotBeShown()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    // PATH holds only the temporary folder, where no soffice exists.
    qputenv("PATH", QFile::encodeName(m_dir->path())); // no LibreOffice on it
    writeFile(fixture(file), content);
    const bool shown = showWelcome(file, [](TfrmFlash *) {});
    // A file that cannot be shown opens no viewer at all.
    QVERIFY(!shown); // no window left open
    QCOMPARE(m_dialogs->shown.size(), 1);
    QVERIFY2(m_dialogs->shown[0].text.contains(message), qPrintable(m_dialogs->shown[0].text));
    // The message names the file, except for the LibreOffice one.
    QVERIFY(m_dialogs->shown[0].text.contains(file) || file.endsWith(QLatin1String(".docx")));
}

void TestViewer::officeThroughLibreOffice()
{
    // A stand-in for LibreOffice that "converts" by copying a PDF into the output folder, or
    // fails when the document says so.
    const QString bin = fixture(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString script = bin + QStringLiteral("/soffice");
    // The script takes its last argument as the document and the value after --outdir as the
    // output folder. A document containing "fail" makes it print an error and exit 1; otherwise it
    // copies rules.pdf into that folder as the document's base name with .pdf.
    writeFile(script, QStringLiteral("#!/bin/sh\n"
                                     "for a; do last=\"$a\"; done\n"
                                     "while [ \"$1\" != --outdir ]; do shift; done\n"
                                     "out=\"$2\"\n"
                                     "grep -q fail \"$last\" && { echo 'Error: source file could not be loaded'; exit 1; }\n"
                                     "base=$(basename \"$last\"); cp '%1' \"$out/${base%.*}.pdf\"\n")
                          .arg(fixture(QStringLiteral("rules.pdf")))
                          .toUtf8());
    // Owner execute permission lets the script run as a program.
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // bin comes first so this soffice is found, and /usr/bin and /bin remain for sh, grep, cp and
    // basename.
    qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");

    // Zip-like bytes without "fail", so the conversion succeeds.
    writeFile(fixture(QStringLiteral("slides.pptx")), "PK\x03\x04 slides");
    bool converted = false;
    QVERIFY(showWelcome(QStringLiteral("slides.pptx"), [&converted](TfrmFlash *flash) {
        QCOMPARE(flash->kind(), DocumentKind::Office);
        auto *pdf = qobject_cast<QPdfView *>(flash->ATViewer());
        QVERIFY(pdf);
        // The three pages of rules.pdf are now shown as the converted document.
        QCOMPARE(pdf->document()->pageCount(), 3);
        converted = true;
    }));
    QVERIFY(converted);
    QVERIFY(m_dialogs->shown.isEmpty());

    // A document LibreOffice cannot convert: a message, and the viewer closes by itself.
    writeFile(fixture(QStringLiteral("broken.docx")), "fail");
    QVERIFY(showWelcome(QStringLiteral("broken.docx"), [](TfrmFlash *flash) {
        // The viewer opens and then closes by itself once the conversion fails, within 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(!flash->isVisible(), 20000);
    }));
    // Exactly one message, the conversion failure.
    QCOMPARE(m_dialogs->shown.size(), 1);
    QVERIFY2(m_dialogs->shown[0].text.contains(QStringLiteral("没能把文档转换为 PDF")), qPrintable(m_dialogs->shown[0].text));
}

void TestViewer::brokenVideoGivesAMessage()
{
    // The file holds no video data at all; the suffix alone makes it Video, and playback must fail
    // with one message.
    writeFile(fixture(QStringLiteral("broken.mp4")), QByteArray(4096, 'x'));
    QVERIFY(showWelcome(QStringLiteral("broken.mp4"), [](TfrmFlash *flash) {
        QTRY_VERIFY_WITH_TIMEOUT(!flash->isVisible(), 20000);
    }));
    QCOMPARE(m_dialogs->shown.size(), 1);
    QVERIFY2(m_dialogs->shown[0].text.contains(QStringLiteral("无法播放")), qPrintable(m_dialogs->shown[0].text));
}

// Esc while LibreOffice works: the viewer closes at once, says nothing more, and the conversion
// ends with every process it started.
void TestViewer::leavingDuringAConversionEndsIt()
{
    const QString bin = fixture(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString script = bin + QStringLiteral("/soffice");
    const QString pids = fixture(QStringLiteral("pids"));
    // The script writes its own pid, starts sleep 60 in the background, appends that pid, then
    // waits. It keeps running and leaves a child behind to be ended.
    writeFile(script, QStringLiteral("#!/bin/sh\necho $$ > '%1'\nsleep 60 &\necho $! >> '%1'\nwait\n").arg(pids).toUtf8());
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
    writeFile(fixture(QStringLiteral("slow.odp")), "PK\x03\x04 slow");

    // The connection is made here by hand, not through showWelcome, whose wait for a non-QLabel
    // view would last through the whole conversion.
    RushIni::write(m_window->RushIni, RushIni::Welcome_1, QStringLiteral("slow.odp"));
    QStringList started;
    const auto connection = connect(m_window.get(), &Tfrmmain::viewerOpened, this, [&](TfrmFlash *flash) {
        QTimer::singleShot(0, flash, [&, flash] {
            QVERIFY(flash->ATViewer()->inherits("QLabel")); // the notice while it converts
            // Polls until both pids, as two lines, are in the file, so both processes exist before
            // Esc.
            QTRY_COMPARE(QFile(pids).size() > 0 && [&] {
                QFile f(pids);
                return f.open(QIODevice::ReadOnly) && f.readAll().count('\n') == 2;
            }(), true);
            QFile f(pids);
            QVERIFY(f.open(QIODevice::ReadOnly));
            started = QString::fromLatin1(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
            // Esc is pressed while the notice is still the view.
            QTest::keyClick(flash->ATViewer(), Qt::Key_Escape);
        });
    });
    m_window->welcomeExecute();
    disconnect(connection);
    // Two pids read means the Esc path actually ran.
    QCOMPARE(started.size(), 2);
    // Leaving during a conversion must not show a message.
    QVERIFY(m_dialogs->shown.isEmpty());
    // Each recorded process must be gone: either /proc has no entry, or its cmdline is empty, as
    // for a process that has exited but not yet been reaped. This is polled because ending takes
    // time.
    for (const QString &pid : std::as_const(started))
        QTRY_VERIFY2(!QFileInfo::exists(QStringLiteral("/proc/%1/cmdline").arg(pid)) ||
                         QFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).size() == 0,
                     qPrintable(pid));
}

QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
