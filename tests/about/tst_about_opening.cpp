// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Application.h"
#include "Dialogs.h"
#include "FakeDialogs.h"
#include "FakeMessageLoop.h"
#include "FakeScreen.h"
#include "FakeShell.h"
#include "Screen.h"
#include "Shell.h"
#include "Unit1.h"
#include "frmAboutUnit.h"
#include <QPointer>
#include <QtTest>

namespace {

// What the About window held when a pending-messages pump ran.
struct Seen {
    // Stays false, with zero numbers and empty texts, when no About window was a child of the main
    // window at that pump.
    bool exists;
    int major, minor;
    QString updateUrl, title, productPage, caption;
};

// Closes each About window once it runs modally, noting its caption and owner.
class ModalCloser : public QObject {
public:
    // A zero-interval timer fires on every pass of the event loop, including the loop a modal
    // window runs, so it finds the About window as soon as that window becomes the active modal
    // widget.
    ModalCloser() {
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, this, [this] {
            auto* about = qobject_cast<TfrmAbout*>(QApplication::activeModalWidget());
            if (!about)
                return;
            captions << about->windowTitle();
            owners << about->parentWidget();
            closed << about;
            about->Button1->click();
        });
        timer.start();
    }
    QTimer timer;
    QStringList captions;
    QList<QWidget*> owners;
    // QPointer turns null once the window is deleted, so the test can tell afterwards whether the
    // window was freed.
    QList<QPointer<TfrmAbout>> closed;
};

} // namespace

class TestAboutOpening : public QObject {
    Q_OBJECT
private slots:
    void baboutOpensAndFrees();
    void closingMainShowsAboutFirst();
};

void TestAboutOpening::baboutOpensAndFrees() {
    ScopedSeam<MessageLoop, FakeMessageLoop> loop;
    ScopedSeam<Shell, FakeShell> shell;
    ScopedSeam<Screen, FakeScreen> screen;
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    TfrmMain main;
    main.show();
    QList<Seen> seen;
    // Records what the About window held at each pump, so the test can check the order in which
    // its fields were filled.
    loop->onProcessMessages = [&] {
        auto* a = main.findChild<TfrmAbout*>();
        seen.append(a ? Seen{true, a->VersionMajor, a->VersionMinor, a->UpdateURL, a->ProgramTitle,
                             a->ProductPageURL, a->windowTitle()}
                      : Seen{false, 0, 0, {}, {}, {}, {}});
    };
    ModalCloser closer;

    main.baboutClick();

    // Two pumps. At the first, the version numbers and update address are set but the title and
    // product page are still empty. At the second, those two are set too.
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen[0].exists);
    QCOMPARE(seen[0].major, 0);
    QCOMPARE(seen[0].minor, 8);
    QCOMPARE(seen[0].updateUrl, MakerUpdateURL());
    QVERIFY(seen[0].title.isEmpty());
    QVERIFY(seen[0].productPage.isEmpty());
    QCOMPARE(seen[0].caption, QStringLiteral("Informazioni su "));
    QCOMPARE(seen[1].title, QStringLiteral("Velotip 0.8"));
    QCOMPARE(seen[1].productPage, MakerProductPageURL());
    QCOMPARE(seen[1].caption, QStringLiteral("Informazioni su "));

    // The caption gains the program title only after the last pump, by the time the window runs
    // modally.
    QCOMPARE(closer.captions, QStringList{QStringLiteral("Informazioni su Velotip 0.8")});
    QCOMPARE(closer.owners, QList<QWidget*>{&main});
    QVERIFY(closer.closed.first().isNull()); // freed by the handler
    // No dialog of any kind was asked for along the way.
    QVERIFY(dialogs->calls.isEmpty());
}

void TestAboutOpening::closingMainShowsAboutFirst() {
    ScopedSeam<MessageLoop, FakeMessageLoop> loop;
    ScopedSeam<Shell, FakeShell> shell;
    ScopedSeam<Screen, FakeScreen> screen;
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    TfrmMain main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    ModalCloser closer;

    // close() returns true only if the close was accepted, so showing About first does not cancel
    // closing the main window.
    QVERIFY(main.close());
    QCOMPARE(closer.captions.size(), 1);
    QVERIFY(!main.isVisible());

    // "Esci" goes the same way.
    main.show();
    main.Button2->click();
    QCOMPARE(closer.captions.size(), 2);
    QVERIFY(!main.isVisible());
    QVERIFY(dialogs->calls.isEmpty());
}

QTEST_MAIN(TestAboutOpening)
#include "tst_about_opening.moc"
