// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Application.h"
#include "Connection.h"
#include "Deployment.h"
#include "Dialogs.h"
#include "FakeConnectionState.h"
#include "FakeDialogs.h"
#include "FakeHttp.h"
#include "FakeScreen.h"
#include "FakeShell.h"
#include "HttpClient.h"
#include "Look.h"
#include "Screen.h"
#include "Shell.h"
#include "brellinwork.h"
#include "frmAboutUnit.h"
#include <QBitmap>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>
#include <memory>

namespace {

// Tests of the About window, each run against fresh fakes for the connection state, HTTP, shell,
// screen and dialogs, installed through scoped seams in init and removed in reverse order in
// cleanup, with a new owner widget and a new window built on top. The tests check the window's
// flags and fixed size, its pictures, texts and positions, the colours of its links, what each
// click hands to the shell, the Return and Esc keys, and the one sparkle that follows creation.
// Cleanup fails any test during which the dialogs fake recorded an error text. Dep turns a
// deployment constant, held as UTF-8, into a QString.
QString Dep(const char* value) {
    return QString::fromUtf8(value);
}

// The mail body: compared raw as part of MailFor's target, and after decoding in mailBecomesUrl.
const QString Body =
    QStringLiteral("Salve, vorrei devolverle un contributo pari a 5 euro. Come posso fare?");

// The expected contribution target, unescaped: with title "Velotip 0.8" it is "mailto:", the
// contribution address, "?Subject=Contributo per Velotip 0.8&body=" and Body, spaces and all.
QString MailFor(const QString& title) {
    return QStringLiteral("mailto:") + Dep(Deployment::ContributionMail) +
           QStringLiteral("?Subject=Contributo per ") + title + QStringLiteral("&body=") + Body;
}

// The WindowText role is the colour a label paints its text with, so this reads a label's text
// colour.
QColor TextColour(const QWidget* w) {
    return w->palette().color(QPalette::WindowText);
}

} // namespace

// Each private slot is a QtTest function; initTestCase runs once, and init and cleanup run around
// every test and every data row.
class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowSettings();
    void pictures();
    void texts_data();
    void texts();
    void places_data();
    void places();
    void updateAreaFits();
    void linkLooks();
    void makerAddresses();
    void links_data();
    void links();
    void clickNeedsPressAndReleaseInside();
    void mailBecomesUrl_data();
    void mailBecomesUrl();
    void enterPressesDefaultEscCloses();
    void sparkleOnceAfterCreation();
    void closedWhileSparkling();

private:
    // Searches all descendants by object name and gives null when none matches, so callers QVERIFY
    // the result before use.
    QWidget* Child(const QString& name) const { return about->findChild<QWidget*>(name); }

    // Held through unique_ptr so that init can install fresh fakes and cleanup can end them in a
    // chosen order.
    std::unique_ptr<ScopedSeam<ConnectionState, FakeConnectionState>> connection;
    std::unique_ptr<ScopedSeam<HttpService, FakeHttp>> http;
    std::unique_ptr<ScopedSeam<Shell, FakeShell>> shell;
    std::unique_ptr<ScopedSeam<Screen, FakeScreen>> screen;
    std::unique_ptr<ScopedSeam<Dialogs, FakeDialogs>> dialogs;
    std::unique_ptr<QWidget> owner;
    std::unique_ptr<TfrmAbout> about;
};

// Look and application title are set once for the whole run, not per test.
void TestAbout::initTestCase() {
    ApplyLook(*qApp);
    Application().SetTitle(QStringLiteral("Velotip"));
}

void TestAbout::init() {
    // Offline: the update area keeps the texts of the window description.
    connection = std::make_unique<ScopedSeam<ConnectionState, FakeConnectionState>>(false);
    http = std::make_unique<ScopedSeam<HttpService, FakeHttp>>();
    shell = std::make_unique<ScopedSeam<Shell, FakeShell>>();
    screen = std::make_unique<ScopedSeam<Screen, FakeScreen>>(1024, 768);
    dialogs = std::make_unique<ScopedSeam<Dialogs, FakeDialogs>>();
    owner = std::make_unique<QWidget>();
    // The owner gets the same place and size in every test.
    owner->setGeometry(200, 150, 433, 252);
    // The owner is the window's parent; windowSettings checks that.
    about = std::make_unique<TfrmAbout>(owner.get());
}

void TestAbout::cleanup() {
    // The window goes first: it is a child of owner, so deleting the owner first would delete it
    // again under the unique_ptr.
    about.reset();
    owner.reset();
    // Read after the window is gone, so errors raised while closing count too, and before the fake
    // is removed, when it can no longer be asked.
    const QStringList errors = (*dialogs)->texts(QStringLiteral("error"));
    dialogs.reset();
    screen.reset();
    shell.reset();
    http.reset();
    connection.reset();
    // Checked last, so that a failure still leaves every seam removed for the next test.
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
}

void TestAbout::windowSettings() {
    QCOMPARE(about->objectName(), QStringLiteral("frmAbout"));
    QCOMPARE(about->windowTitle(), QStringLiteral("Informazioni su "));
    QCOMPARE(about->parentWidget(), owner.get());
    const Qt::WindowFlags flags = about->windowFlags();
    // WindowType_Mask keeps the window type and drops the hint flags tested below.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // 408 x 354 inside a 6-pixel border, not resizable.
    QCOMPARE(about->minimumSize(), QSize(420, 366));
    QCOMPARE(about->maximumSize(), QSize(420, 366));
    QCOMPARE(about->ClientArea->geometry(), QRect(6, 6, 408, 354));
    QVERIFY(!about->windowIcon().isNull());

    // A fresh window has no version, update address, title or product page; links sets the title
    // and page itself.
    QCOMPARE(about->VersionMajor, 0);
    QCOMPARE(about->VersionMinor, 0);
    QVERIFY(about->UpdateURL.isEmpty());
    QVERIFY(about->ProgramTitle.isEmpty());
    QVERIFY(about->ProductPageURL.isEmpty());

    // Both timers run from construction; sparkleOnceAfterCreation fires tmrShine's tick by hand.
    QVERIFY(about->tmrCheckOnline->isActive());
    QCOMPARE(about->tmrCheckOnline->interval(), 250);
    QVERIFY(about->tmrShine->isActive());
    QCOMPARE(about->tmrShine->interval(), 300);
    QCOMPARE(about->IQShine1->Control(), about->cmdUpgrades);
    QCOMPARE(about->IQShine1->Position(), spRightTop);
    QVERIFY(!about->IQShine1->Active());

    // Being the default button lets Return click it, as enterPressesDefaultEscCloses tests.
    QVERIFY(about->cmdUpgrades->isDefault());
    QVERIFY(!about->Button1->isDefault());
}

void TestAbout::pictures() {
    QCOMPARE(about->immagine->pixmap().size(), QSize(300, 40));
    QCOMPARE(about->Image2->pixmap().size(), QSize(74, 74));
    QCOMPARE(about->Image3->pixmap().size(), QSize(81, 41));
    QVERIFY(about->Image3->hasScaledContents());
    QCOMPARE(QImage(QStringLiteral(":/about/Image2.bmp")).depth(), 32); // loaded from 24 bits
    // The logo's corners let the window through, its middle does not.
    const QImage mask = about->Image2->pixmap().mask().toImage();
    QVERIFY(!mask.isNull());
    // Opposite corners share one mask value and the centre at (37, 37) has the other.
    QCOMPARE(mask.pixelIndex(0, 0), mask.pixelIndex(73, 73));
    QVERIFY(mask.pixelIndex(0, 0) != mask.pixelIndex(37, 37));
    QCOMPARE(about->immagine->toolTip(),
             QStringLiteral("Visita la pagina web del programma per eventuali aggiornamenti e/o "
                            "informazioni!"));
}

void TestAbout::texts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // The row's name doubles as the object name that texts looks up.
    auto row = [](const char* name, const QString& text) { QTest::newRow(name) << name << text; };
    row("Label6", QStringLiteral("Ideato e realizzato da:"));
    row("Label10", Dep(Deployment::AuthorName));
    row("XKLabel1", Dep(Deployment::ContactMail));
    row("XKLabel2", Dep(Deployment::MakerHost));
    row("Label1", QStringLiteral("Beta tester:"));
    row("Label5", Dep(Deployment::BetaName));
    row("lab", Dep(Deployment::BetaHost));
    row("Label4", QStringLiteral("Manda un piccolo contributo all'autore! Aiutalo e supportalo "
                                 "nello sviluppo di nuovi e migliori software!"));
    row("Label2", QStringLiteral("(Fai click qui per sapere come)"));
    row("Label3", QStringLiteral("Aggiornamenti:"));
    row("check", QStringLiteral("Status: disconnesso."));
    row("Label7", QStringLiteral("Controlla gli eventuali aggiornamenti disponibili"));
    row("cmdUpgrades", QStringLiteral("Controlla"));
    row("Button1", QStringLiteral("&Chiudi"));
}

void TestAbout::texts() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QWidget* w = Child(name);
    QVERIFY(w);
    // Read through the "text" property, so labels and buttons are checked the same way.
    QCOMPARE(w->property("text").toString(), text);
    // Shown whole, not cut by the control's size.
    if (auto* label = qobject_cast<QLabel*>(w)) {
        // A wrapping label must have the height its width needs; any other label must be at least
        // as wide as it wants to be.
        if (label->wordWrap())
            QVERIFY(label->heightForWidth(label->width()) <= label->height());
        else
            QVERIFY(label->sizeHint().width() <= label->width());
    } else {
        // A button draws no '&', so "&Chiudi" is measured as "Chiudi", with 8 pixels left over
        // within the button's width.
        QString shown = text;
        shown.remove(QLatin1Char('&'));
        QVERIFY(w->fontMetrics().horizontalAdvance(shown) + 8 <= w->width());
    }
}

void TestAbout::places_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place"); // an empty size: sized to the text
    // Width and height default to zero, giving the empty size that places takes as "position
    // only".
    auto row = [](const char* name, int x, int y, int w = 0, int h = 0) {
        QTest::newRow(name) << name << QRect(x, y, w, h);
    };
    row("immagine", 100, 0, 300, 40);
    row("Bevel2", 0, 0, 89, 89);
    row("Image2", 8, 8, 74, 74);
    row("Bevel3", 96, 0, 2, 353);
    row("Label6", 103, 48);
    row("Label10", 111, 64);
    row("XKLabel1", 232, 64, 168, 13);
    row("XKLabel2", 249, 80, 151, 16);
    row("Label1", 105, 104);
    row("Label5", 112, 118);
    row("lab", 278, 119, 120, 13);
    row("Bevel1", 103, 144, 298, 2);
    row("Panel1", 103, 160, 298, 89);
    // Inside the panel's one-pixel border.
    row("Image3", 9, 16, 81, 41);
    row("Label4", 97, 9, 201, 57);
    row("Label2", 1, 63, 305, 17);
    row("Bevel4", 103, 256, 298, 2);
    row("Label3", 103, 272);
    row("Bevel5", 103, 288, 298, 57);
    row("check", 111, 296);
    row("cmdUpgrades", 331, 309, 65, 25);
    row("Button1", 7, 324, 81, 25);
    row("Bevel6", 96, 352, 312, 2);
}

void TestAbout::places() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QWidget* w = Child(name);
    QVERIFY(w);
    QCOMPARE(w->pos(), place.topLeft());
    // With an empty expected size, only the position is compared.
    if (!place.size().isEmpty())
        QCOMPARE(w->size(), place.size());
}

void TestAbout::updateAreaFits() {
    // Shrunk by one pixel on each side, so the contents must lie inside the bevel's own line.
    const QRect frame = about->Bevel5->geometry().adjusted(1, 1, -1, -1);
    const QRect hint = about->Label7->geometry();
    QCOMPARE(hint.x(), 111);
    QVERIFY(frame.contains(hint));
    QVERIFY(frame.contains(about->check->geometry()));
    QVERIFY(!hint.intersects(about->cmdUpgrades->geometry()));
    QVERIFY(!hint.intersects(about->check->geometry()));
    // Room for the longer status texts of the update check.
    QVERIFY(about->check->fontMetrics().horizontalAdvance(QStringLiteral(
                "Controllo la presenza di aggiornamenti...")) <= about->check->width());
}

void TestAbout::linkLooks() {
    // The three link labels share the same colours: blue at rest, green under the mouse, and a
    // pointing hand.
    for (QLabel* l : {about->XKLabel1, about->XKLabel2, about->lab}) {
        auto* link = qobject_cast<TXKLabel*>(l);
        QVERIFY(link);
        QCOMPARE(link->OverColor(), QColor(0, 128, 0));
        QCOMPARE(link->NormalColor(), QColor(0, 0, 255));
        QCOMPARE(TextColour(link), QColor(0, 0, 255));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!link->autoFillBackground());
    }
    QVERIFY(about->XKLabel1->font().bold());
    QVERIFY(about->XKLabel2->font().bold());
    QCOMPARE(about->XKLabel2->font().pixelSize(), 13);
    QVERIFY(!about->lab->font().bold());
    QVERIFY(about->Label10->font().bold());
    QCOMPARE(about->check->font().family(), QStringLiteral("Verdana"));
    QCOMPARE(about->check->font().pixelSize(), 11);

    QVERIFY(about->Panel1->autoFillBackground());
    QCOMPARE(about->Panel1->palette().color(QPalette::Window), QColor(255, 255, 0));
    // Each entry is cast to QWidget so the initializer list has one element type.
    for (QWidget* w : {static_cast<QWidget*>(about->Panel1), static_cast<QWidget*>(about->Image3),
                       static_cast<QWidget*>(about->Label4), static_cast<QWidget*>(about->Label2),
                       static_cast<QWidget*>(about->immagine)})
        QCOMPARE(w->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(TextColour(about->Label4), QColor(0, 128, 0));
    QVERIFY(about->Label4->font().bold());
    QCOMPARE(TextColour(about->Label2), QColor(0, 0, 255));
    QVERIFY(about->Label2->font().bold());
    QVERIFY(about->Label2->font().underline());
}

void TestAbout::makerAddresses() {
    const QString host = Dep(Deployment::MakerHost);
    // The expected texts hold backslashes: "http:\\\\" in source is "http:\\" in the string.
    QCOMPARE(MakerUpdateURL(),
             QStringLiteral("http:\\\\") + host + QStringLiteral("\\aggiornamenti\\velotip.txt"));
    QCOMPARE(MakerProductPageURL(),
             QStringLiteral("http:\\\\") + host + QStringLiteral("\\web\\software.asp?id=16"));
    // The desktop gets them as proper addresses.
    QCOMPARE(ShellTargetUrl(MakerProductPageURL()).toString(QUrl::FullyEncoded),
             QStringLiteral("http://") + host + QStringLiteral("/web/software.asp?id=16"));
}

void TestAbout::links_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("ownedByWindow");
    // The same title links sets as ProgramTitle, so MailFor gives the exact target.
    const QString mail = MailFor(QStringLiteral("Velotip 0.8"));
    QTest::newRow("immagine") << "immagine" << MakerProductPageURL() << true;
    QTest::newRow("XKLabel1") << "XKLabel1"
                              << QStringLiteral("mailto:") + Dep(Deployment::ContactMail) << true;
    QTest::newRow("XKLabel2") << "XKLabel2"
                              << QStringLiteral("http://") + Dep(Deployment::MakerHost) << true;
    QTest::newRow("lab") << "lab" << QStringLiteral("http://") + Dep(Deployment::BetaHost) << true;
    // The four parts of the yellow panel open the mail with no owner window; the other links pass
    // the window as owner.
    for (const char* part : {"Panel1", "Image3", "Label4", "Label2"})
        QTest::newRow(part) << part << mail << false;
}

void TestAbout::links() {
    QFETCH(QString, name);
    QFETCH(QString, target);
    QFETCH(bool, ownedByWindow);
    about->ProgramTitle = QStringLiteral("Velotip 0.8");
    about->ProductPageURL = MakerProductPageURL();
    QWidget* w = Child(name);
    QVERIFY(w);
    // On the panel, a spot that none of its parts covers.
    const QPoint at = name == QLatin1String("Panel1") ? QPoint(4, 84) : w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, {}, at);

    const QList<FakeShell::Call>& calls = (*shell)->calls;
    // Exactly one shell call per click.
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].owner, ownedByWindow ? static_cast<QWidget*>(about.get()) : nullptr);
    QCOMPARE(calls[0].operation, QStringLiteral("open"));
    QCOMPARE(calls[0].file, target);
    // Parameters and directory must be empty strings, and not null ones.
    QVERIFY(!calls[0].parameters.isNull() && calls[0].parameters.isEmpty());
    QVERIFY(!calls[0].directory.isNull() && calls[0].directory.isEmpty());
    QCOMPARE(calls[0].showCmd, SW_SHOW);
}

void TestAbout::clickNeedsPressAndReleaseInside() {
    QWidget* label = about->Label4;
    // A press inside and a release outside, then a right click, must open nothing.
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(-5, 5));
    QTest::mouseClick(about->Panel1, Qt::RightButton, {}, QPoint(4, 84));
    QCOMPARE((*shell)->calls.size(), 0);
    // A double click is one click: press, release, second press as a double click, release.
    const QPoint at(5, 5);
    QTest::mouseClick(label, Qt::LeftButton, {}, at);
    QMouseEvent second(QEvent::MouseButtonDblClick, at, label->mapToGlobal(at), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &second);
    QTest::mouseRelease(label, Qt::LeftButton, {}, at);
    // The whole double-click sequence opens the target once, not twice.
    QCOMPARE((*shell)->calls.size(), 1);
}

void TestAbout::mailBecomesUrl_data() {
    QTest::addColumn<QString>("title");
    QTest::newRow("program title") << QStringLiteral("Velotip 0.8");
    // A title with an apostrophe must survive the same round trip.
    QTest::newRow("apostrophe") << QStringLiteral("L'editor di Gianni 1.0");
}

void TestAbout::mailBecomesUrl() {
    QFETCH(QString, title);
    about->ProgramTitle = title;
    // (150, 8) lies inside Label2, which is 305 by 17.
    QTest::mouseClick(about->Label2, Qt::LeftButton, {}, QPoint(150, 8));
    QCOMPARE((*shell)->calls.size(), 1);
    const QString text = (*shell)->calls[0].file;
    QCOMPARE(text, MailFor(title)); // handed over unescaped

    const QUrl url = ShellTargetUrl(text);
    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    QCOMPARE(url.path(), Dep(Deployment::ContributionMail));
    const QString encoded = url.toString(QUrl::FullyEncoded);
    // Spaces must be percent-encoded, with no raw space and no '+' standing for one.
    QVERIFY2(!encoded.contains(QLatin1Char(' ')) && !encoded.contains(QLatin1Char('+')),
             qPrintable(encoded));
    // Parsed again from the encoded form, so the values below prove the round trip back to the
    // title and Body.
    const QUrlQuery query(QUrl(encoded).query(QUrl::FullyEncoded));
    QCOMPARE(query.queryItemValue(QStringLiteral("Subject"), QUrl::FullyDecoded),
             QStringLiteral("Contributo per ") + title);
    QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), Body);
}

void TestAbout::enterPressesDefaultEscCloses() {
    (*connection)->connected = true; // "Controlla" is enabled only while online
    (*http)->replies << FakeHttp::Ok("0.8|");
    // Rebuilt after going online, since the window from init was made while offline.
    about = std::make_unique<TfrmAbout>(owner.get());
    about->show();
    QVERIFY(QTest::qWaitForWindowActive(about.get()));
    // The default button also holds the focus from the start.
    QCOMPARE(QApplication::focusWidget(), about->cmdUpgrades);

    QSignalSpy upgrades(about->cmdUpgrades, &QPushButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(upgrades.count(), 1);

    QSignalSpy chiudi(about->Button1, &QPushButton::clicked);
    // Queued with zero delay so Esc arrives inside the event loop that exec runs.
    QTimer::singleShot(0, this,
                       [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
    QTimer::singleShot(3000, about.get(), &QDialog::reject); // only if Esc did nothing
    const int result = about->exec();
    // Esc works by clicking Button1, which ends exec as rejected and hides the window.
    QCOMPARE(chiudi.count(), 1);
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(!about->isVisible());
}

void TestAbout::sparkleOnceAfterCreation() {
    QVERIFY((*screen)->grabs.isEmpty());
    // The 300 ms tick of tmrShine, delivered through its own signal.
    QVERIFY(QMetaObject::invokeMethod(about->tmrShine.get(), "timeout"));
    QVERIFY(!about->tmrShine->isActive());
    QVERIFY(about->IQShine1->Active());
    const QPoint corner = about->cmdUpgrades->mapToGlobal(QPoint(about->cmdUpgrades->width(), 0));
    // The grab is 20 by 28 pixels centred on the button's top-right corner: the corner minus (10,
    // 14).
    const QRect rect(corner - QPoint(10, 14), QSize(20, 28));
    QCOMPARE((*screen)->grabs, QList<QRect>{rect});

    // Nine more frame ticks end the sparkle, and the stopped tmrShine keeps a second one from
    // starting.
    for (int tick = 1; tick <= 9; ++tick)
        about->IQShine1->FrameTick();
    QVERIFY(!about->IQShine1->Active());
    QVERIFY(!about->tmrShine->isActive()); // no second sparkle
    QCOMPARE((*screen)->grabs.size(), 1);
}

void TestAbout::closedWhileSparkling() {
    // Starts the sparkle directly, without the timer, and advances one frame so that a spark
    // rectangle exists.
    about->tmrShineTimer();
    about->IQShine1->FrameTick();
    const QRect rect = about->IQShine1->SparkRect();
    // Destroying the window mid-sparkle must tell the screen to forget exactly that rectangle.
    about.reset();
    QCOMPARE((*screen)->forgotten, QList<QRect>{rect});
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
