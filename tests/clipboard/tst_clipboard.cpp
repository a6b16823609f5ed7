// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Application.h"
#include "Clipboard.h"
#include "ClipboardChain.h"
#include "CountingClipboard.h"
#include "Dialogs.h"
#include "FakeClipboard.h"
#include "Random.h"
#include "TestWindowFixture.h"
#include "Tick.h"
#include "Unit2.h"
#include "uXKClipboardMonitor.h"
#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>
#include <vector>

namespace {

// A monitor that counts the changes it reports.
struct CountedMonitor {
    // Each report bumps changes, and senderOk turns false for good on the first report whose
    // sender is not this monitor, so a single wrong sender still shows when checked at the end.
    CountedMonitor() {
        monitor->OnChange = [this](QObject* sender) {
            ++changes;
            senderOk = senderOk && sender == monitor.get();
        };
    }
    // The monitor is built with the struct, so constructing a CountedMonitor joins the chain at
    // once; the tests expect the latest one built to be the first viewer, with NextViewer pointing
    // at the one built before it; resetting the pointer takes it out.
    std::unique_ptr<TXKClipboardMonitor> monitor = std::make_unique<TXKClipboardMonitor>();
    int changes = 0;
    bool senderOk = true;
};

// The handles met walking the chain from its first viewer (monitors only).
QList<HWND> ChainOf(const std::vector<CountedMonitor*>& monitors) {
    // Follows NextViewer from the first viewer, but only through the listed monitors' windows: a
    // handle that belongs to none of them, or to a reset one, gives next 0 and ends the walk
    // there.
    QList<HWND> walk;
    HWND at = GetClipboardViewer();
    // The size bound stops a cycle from hanging the test: with three monitors at most four handles
    // are collected, so a loop shows up as an extra entry and fails the comparison.
    while (at != 0 && walk.size() <= int(monitors.size())) {
        walk << at;
        HWND next = 0;
        for (CountedMonitor* m : monitors)
            if (m->monitor && m->monitor->WindowHandle() == at)
                next = m->monitor->NextViewer();
        at = next;
    }
    return walk;
}

struct Window : TestWindowFixture {
    // Builds the form under test inside the fixture; open() simply forwards to openActive.
    Window() : TestWindowFixture(5, QStringList(6, QStringLiteral("Ciao mondo")), 1000u) {
        w = std::make_unique<Tlabv>();
    }
    bool open(bool start = true) { return openActive(start); }
};

void SendCommit(QWidget* target, const QString& text) {
    // An input method commit with no preedit, the way composed letters arrive without any key
    // event carrying the text.
    QInputMethodEvent event(QString(), {});
    event.setCommitString(text);
    QApplication::sendEvent(target, &event);
}

// Visible menus that offer at least one command.
int MenusWithCommands() {
    // Only visible top-level menus with actions count; an empty menu frame is checked separately
    // through activePopupWidget.
    int count = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
            if (!menu->actions().isEmpty())
                ++count;
    return count;
}

void ClosePopups() {
    // Closing one popup can make another the active popup, so this loops until none is left.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

} // namespace

class TestClipboard : public QObject {
    Q_OBJECT
private slots:
    void init();
    void chainRemoval_data();
    void chainRemoval();
    void enabling();
    void unknownWindowsReachNothing();
    void handlersEmpty_data();
    void handlersEmpty();
    void pasteKeysPasteNothing_data();
    void pasteKeysPasteNothing();
    void contextMenuOffersNothing_data();
    void contextMenuOffersNothing();
    void dropInsertsNothing();
    void ownEmptyingEndsWithFake();
    void ownEmptyingEndsWithSystemClipboard();
    void cannotOpenClipboard();
    void windowLeavesChainIntact();
};

void TestClipboard::init() {
    // Every test leaves the chain as it found it: empty.
    QCOMPARE(GetClipboardViewer(), HWND(0));
    // Clears the Qt clipboard too, so text copied by one row cannot reach the next.
    QGuiApplication::clipboard()->clear();
}

void TestClipboard::chainRemoval_data() {
    // Each row gives two monitor indexes, in creation order, removed one after the other.
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    // Viewers 0, 1, 2 join in this order: 2 is the first viewer, then 1, then 0.
    QTest::newRow("middle, then first viewer") << 1 << 2;
    QTest::newRow("the one after the first viewer, then the last") << 1 << 0;
    QTest::newRow("last, then middle") << 0 << 1;
    QTest::newRow("first viewer, then the new first") << 2 << 1;
    QTest::newRow("first viewer, then the last") << 2 << 0;
}

void TestClipboard::chainRemoval() {
    QFETCH(int, first);
    QFETCH(int, second);
    std::vector<std::unique_ptr<CountedMonitor>> owned;
    std::vector<CountedMonitor*> viewers;
    for (int i = 0; i < 3; ++i) {
        owned.push_back(std::make_unique<CountedMonitor>());
        viewers.push_back(owned.back().get());
    }
    // Running counts per viewer: checkNotice sends one clipboard notice and adds one for each
    // monitor still present, so a removed viewer must stop counting, and a break in the chain
    // would leave the viewers after it short.
    std::vector<int> expected(3, 0);
    const auto checkNotice = [&] {
        DrawClipboard();
        for (int i = 0; i < 3; ++i)
            if (viewers[i]->monitor)
                ++expected[i];
        for (int i = 0; i < 3; ++i)
            QCOMPARE(viewers[i]->changes, expected[i]);
    };
    // Live handles from index 2 down to 0, the order the chain should have, the last built being
    // first viewer; e.g. after removing 1 the expected walk is the handles of 2 then 0.
    const auto handles = [&] {
        QList<HWND> h;
        for (int i = 2; i >= 0; --i)
            if (viewers[i]->monitor)
                h << viewers[i]->monitor->WindowHandle();
        return h;
    };

    // Both the links and the delivery of notices are checked before any removal and after each
    // one.
    QCOMPARE(ChainOf(viewers), handles());
    checkNotice();
    viewers[first]->monitor.reset();
    QCOMPARE(ChainOf(viewers), handles());
    checkNotice();
    viewers[second]->monitor.reset();
    QCOMPARE(ChainOf(viewers), handles());
    checkNotice();
    for (CountedMonitor* v : viewers)
        QVERIFY(v->senderOk);
    // Removing the survivors must empty the chain, which init requires for the next row.
    for (CountedMonitor* v : viewers)
        v->monitor.reset();
    QCOMPARE(GetClipboardViewer(), HWND(0));
}

void TestClipboard::enabling() {
    CountedMonitor a;
    CountedMonitor b;
    // b was built last, so it is first viewer and its NextViewer is a.
    const HWND handle = b.monitor->WindowHandle();
    QVERIFY(b.monitor->Enabled());
    QCOMPARE(b.monitor->NextViewer(), a.monitor->WindowHandle());

    // Disabling takes b out of the chain: a becomes first viewer and receives the notice alone.
    b.monitor->SetEnabled(false);
    QCOMPARE(GetClipboardViewer(), a.monitor->WindowHandle());
    // Leaving keeps the old values until the next join.
    QCOMPARE(b.monitor->WindowHandle(), handle);
    QCOMPARE(b.monitor->NextViewer(), a.monitor->WindowHandle());
    DrawClipboard();
    QCOMPARE(a.changes, 1);
    QCOMPARE(b.changes, 0);

    // Re-enabling joins again with a new window at the front of the chain.
    b.monitor->SetEnabled(true);
    QVERIFY(b.monitor->WindowHandle() != handle);
    QCOMPARE(GetClipboardViewer(), b.monitor->WindowHandle());
    b.monitor->SetEnabled(true); // the same value changes nothing
    QCOMPARE(GetClipboardViewer(), b.monitor->WindowHandle());
    DrawClipboard();
    // a reaches 2 because it also counted the notice sent while b was out, while b has only this
    // one.
    QCOMPARE(a.changes, 2);
    QCOMPARE(b.changes, 1);
}

void TestClipboard::unknownWindowsReachNothing() {
    int calls = 0;
    // The handler sets Result to 7, so the send returning 7 proves delivery; after DeallocateHWnd
    // the old handle and handle 0 return 0 and calls stays at 1.
    const HWND wnd = AllocateHWnd([&calls](TMessage& m) {
        ++calls;
        m.Result = 7;
    });
    QCOMPARE(SendMessageA(wnd, WM_DRAWCLIPBOARD, 0, 0), LRESULT(7));
    DeallocateHWnd(wnd);
    QCOMPARE(SendMessageA(wnd, WM_DRAWCLIPBOARD, 0, 0), LRESULT(0));
    QCOMPARE(SendMessageA(0, WM_DRAWCLIPBOARD, 0, 0), LRESULT(0));
    QCOMPARE(calls, 1);
    const HWND again = AllocateHWnd([](TMessage&) {});
    QVERIFY(again != wnd); // a stale handle never reaches a new window
    DeallocateHWnd(again);
}

void TestClipboard::handlersEmpty_data() {
    QTest::addColumn<QString>("occasion");
    // Every occasion but "none" is expected to empty the clipboard exactly once.
    QTest::addColumn<int>("emptied");
    QTest::newRow("nothing happens") << "none" << 0;
    QTest::newRow("window activated") << "activate" << 1;
    QTest::newRow("mouse over the window") << "form move" << 1;
    QTest::newRow("focus into the box") << "focus" << 1;
    QTest::newRow("mouse over the box") << "box move" << 1;
    QTest::newRow("left button up") << "left up" << 1;
    QTest::newRow("right button up") << "right up" << 1;
    QTest::newRow("middle button up") << "middle up" << 1;
    QTest::newRow("key press") << "key" << 1;
    QTest::newRow("box changed") << "change" << 1;
    QTest::newRow("clipboard changed") << "monitor" << 1;
}

void TestClipboard::handlersEmpty() {
    QFETCH(QString, occasion);
    QFETCH(int, emptied);
    ScopedSeam<Clipboard, FakeClipboard> clipboard;
    Window f;
    QVERIFY(f.open());
    QWidget other;
    if (occasion == "activate") {
        // Focus coming back into the box would empty the clipboard on its own.
        f.w->Button4->setFocus();
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }
    if (occasion == "focus")
        f.w->Button4->setFocus();
    // The pointer starts elsewhere, so each move below is a move.
    QTest::mouseMove(f.w->Label1, QPoint(1, 1));
    // Text goes on after the window is open and the pointer is placed, so before leaves out any
    // emptying done during setup.
    clipboard->Copy(QStringLiteral("incollato"), false);
    const int before = clipboard->empties;

    QLineEdit* box = f.w->txtWrite;
    const QPoint inBox(5, 5);
    if (occasion == "activate") {
        f.w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
    } else if (occasion == "form move") {
        // Confirms the point has no child widget, so the move lands on the form itself and not on
        // a control.
        QVERIFY(f.w->childAt(2, 2) == nullptr); // the window's own surface
        QTest::mouseMove(f.w.get(), QPoint(2, 2));
    } else if (occasion == "focus") {
        box->setFocus();
    } else if (occasion == "box move") {
        QTest::mouseMove(box, inBox);
    } else if (occasion == "left up") {
        QTest::mouseRelease(box, Qt::LeftButton, {}, inBox);
    } else if (occasion == "right up") {
        QTest::mouseRelease(box, Qt::RightButton, {}, inBox);
    } else if (occasion == "middle up") {
        QTest::mouseRelease(box, Qt::MiddleButton, Qt::ShiftModifier, inBox);
    } else if (occasion == "key") {
        QTest::keyClick(box, Qt::Key_Left); // moves the cursor only: no change of the text
    } else if (occasion == "change") {
        // A change of text from code, with no key or mouse event involved.
        box->setText(QStringLiteral("C"));
    } else if (occasion == "monitor") {
        // A second copy, noticed by the monitor rather than by any handler of the box.
        clipboard->Copy(QStringLiteral("altro"));
    }
    // A real X server delivers pointer moves a little later.
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->cleared, emptied, 1000);
    // The text survives only in the "none" row; depth back at 0 and opens equal to closes mean
    // every opening was closed again.
    QCOMPARE(clipboard->holds, emptied == 0);
    QCOMPARE(clipboard->depth, 0);
    QCOMPARE(clipboard->opens, clipboard->closes);
    if (emptied) {
        // The emptying's own notice runs the monitor's handler once more, on nothing.
        QVERIFY(clipboard->empties > before);
        // Accepts one to three calls to Empty, since one occasion may run more than one handler
        // besides the notice of the emptying.
        QVERIFY(clipboard->empties <= before + 3);
    }
    // No occasion may show a dialog.
    QVERIFY(f.dialogs->calls.isEmpty());
}

void TestClipboard::pasteKeysPasteNothing_data() {
    QTest::addColumn<bool>("failing");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Ctrl+V") << false << int(Qt::Key_V) << int(Qt::ControlModifier);
    QTest::newRow("Shift+Insert") << false << int(Qt::Key_Insert) << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+V, clipboard kept open elsewhere")
        << true << int(Qt::Key_V) << int(Qt::ControlModifier);
    QTest::newRow("Shift+Insert, clipboard kept open elsewhere")
        << true << int(Qt::Key_Insert) << int(Qt::ShiftModifier);
}

void TestClipboard::pasteKeysPasteNothing() {
    QFETCH(bool, failing);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // The fake that refuses to open stays installed for failing rows; otherwise the system
    // clipboard replaces it and install's return value is kept so it can be put back at the end.
    ScopedSeam<Clipboard, FakeClipboard> failingClipboard;
    failingClipboard->failOpen = true;
    std::unique_ptr<Clipboard> system;
    if (!failing)
        system = Seam<Clipboard>::install(MakeSystemClipboard());
    Window f;
    QVERIFY(f.open());
    QLineEdit* box = f.w->txtWrite;
    QTest::keyClicks(box, QStringLiteral("Cia"));

    // Text on the clipboard that no notice reported: only the key press can take it off.
    QClipboard* cb = QGuiApplication::clipboard();
    // The monitor is off while the text is set, so no notice empties it and the paste key is the
    // only handler that can.
    f.w->XKClipboardMonitor1->SetEnabled(false);
    cb->setText(QStringLiteral("incollato"));
    f.w->XKClipboardMonitor1->SetEnabled(true);
    // The paste leaves "Cia" either way; the clipboard ends empty only when it could be opened.
    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(box->text(), QStringLiteral("Cia"));
    QCOMPARE(cb->text().isEmpty(), !failing);

    // Ordinary typing still goes in: printable keys, Backspace, Delete, composed letters,
    // AltGr letters.
    QTest::keyClicks(box, QStringLiteral("ox"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClick(box, Qt::Key_End);
    SendCommit(box, QStringLiteral("è"));
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_At, QStringLiteral("@"),
                        Qt::GroupSwitchModifier);
    QTest::keyClicks(box, QStringLiteral(" Vv"));
    QCOMPARE(box->text(), QStringLiteral("iaoè@ Vv"));
    if (failing) {
        // Failing rows must have shown at least one error, and every error shown must be the open
        // failure.
        const QStringList errors = f.dialogs->texts("error");
        QVERIFY(!errors.isEmpty());
        QCOMPARE(errors.count(QStringLiteral("Cannot open clipboard.")), errors.size());
    } else {
        QVERIFY(f.dialogs->calls.isEmpty());
        // Puts back the clipboard that install returned.
        Seam<Clipboard>::install(std::move(system));
    }
}

void TestClipboard::contextMenuOffersNothing_data() {
    // Three routes to a context menu: mouse, the Menu key, and a keyboard context menu event sent
    // straight to the box.
    QTest::addColumn<QString>("how");
    QTest::newRow("right click") << "click";
    QTest::newRow("menu key") << "key";
    QTest::newRow("context menu by keyboard") << "keyboard event";
}

void TestClipboard::contextMenuOffersNothing() {
    QFETCH(QString, how);
    ScopedSeam<Clipboard, FakeClipboard> clipboard;
    Window f;
    QVERIFY(f.open());
    QLineEdit* box = f.w->txtWrite;
    // Counts context menu requests, so a row proves one was made even though no menu appears.
    QSignalSpy requests(box, &QWidget::customContextMenuRequested);
    QGuiApplication::clipboard()->setText(QStringLiteral("incollato"));
    const QPoint at(10, 5);
    if (how == "click") {
        // Through the window, which turns the right button into a context menu request.
        QTest::mouseClick(f.w->windowHandle(), Qt::RightButton, {}, box->mapTo(f.w.get(), at));
    } else if (how == "key") {
        QTest::keyClick(box, Qt::Key_Menu);
    } else {
        // Local point for the box and its global position, as a keyboard-origin event carries
        // both.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, box->mapToGlobal(at));
        QApplication::sendEvent(box, &event);
    }
    QCoreApplication::processEvents();
    if (how != "key") // the menu key gives a request only where the platform makes one
        QCOMPARE(requests.size(), 1);
    QCOMPARE(MenusWithCommands(), 0);
    QCOMPARE(f.w->PopupMenu1->actions().size(), 0);
    // Not even an empty frame that would catch the next click.
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    ClosePopups();
    // Nothing was pasted while the clipboard held text.
    QVERIFY(box->text().isEmpty());
    QGuiApplication::clipboard()->clear();
}

void TestClipboard::dropInsertsNothing() {
    ScopedSeam<Clipboard, FakeClipboard> clipboard;
    Window f;
    QVERIFY(f.open());
    QLineEdit* box = f.w->txtWrite;
    // The box refuses drops; the enter event must stay unaccepted, and even a drop sent straight
    // to it must insert nothing.
    QVERIFY(!box->acceptDrops());
    QMimeData data;
    data.setText(QStringLiteral("trascinato"));
    const QPoint at(10, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(box, &enter);
    QVERIFY(!enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(box, &drop);
    QVERIFY(box->text().isEmpty());
}

void TestClipboard::ownEmptyingEndsWithFake() {
    // The fake reports every change at once, the window's own emptying included.
    ScopedSeam<Clipboard, FakeClipboard> clipboard;
    Window f;
    QVERIFY(f.open());
    const int before = clipboard->empties;
    // The copy's notice empties the clipboard; the emptying's own notice runs the handler once
    // more on an empty clipboard without emptying it again, so cleared is 1 while Empty is called
    // twice.
    clipboard->Copy(QStringLiteral("altro"));
    QVERIFY(!clipboard->holds);
    QCOMPARE(clipboard->cleared, 1);
    QCOMPARE(clipboard->empties - before, 2); // the copy's notice, then the emptying's own
    QCOMPARE(clipboard->depth, 0);
}

void TestClipboard::ownEmptyingEndsWithSystemClipboard() {
    // This platform's clipboard reports every setting at once, emptying an empty one included:
    // an emptying that always set the clipboard would never end. The report of the emptying
    // itself reaches no viewer: only the copy's notice empties.
    ScopedSeam<Clipboard, CountingClipboard> clipboard;
    Window f;
    QVERIFY(f.open());
    QClipboard* cb = QGuiApplication::clipboard();
    QSignalSpy notices(cb, &QClipboard::changed);
    const int before = clipboard->empties;
    cb->setText(QStringLiteral("altro"));
    QVERIFY(cb->text().isEmpty());
    // Two signals: the setting of the text and the emptying.
    QCOMPARE(notices.size(), 2);
    QCOMPARE(clipboard->empties - before, 1);

    // Handlers on an empty clipboard raise no notice at all.
    QTest::keyClick(f.w->txtWrite, Qt::Key_C); // the key press, then the change of the box
    QCOMPARE(f.w->txtWrite->text(), QStringLiteral("c"));
    QCOMPARE(notices.size(), 2);
    // The key press and the change of the box each call Empty, so two more calls than after the
    // copy, yet no new signal.
    QCOMPARE(clipboard->empties - before, 3);
}

void TestClipboard::cannotOpenClipboard() {
    ScopedSeam<Clipboard, FakeClipboard> clipboard;
    Window f;
    QVERIFY(f.open());
    // Opening fails only after setup, so the window opens normally and just the copy's handler
    // meets the failure.
    clipboard->failOpen = true;
    clipboard->Copy(QStringLiteral("altro"));
    QCOMPARE(f.dialogs->texts("error"), QStringList{"Cannot open clipboard."});
    // Failure to open leaves the text where it was, with exactly one error shown.
    QVERIFY(clipboard->holds);
    QCOMPARE(clipboard->depth, 0);
    QCOMPARE(clipboard->closes, clipboard->opens - 1); // the failed opening needs no closing
}

void TestClipboard::windowLeavesChainIntact() {
    ScopedSeam<Clipboard, FakeClipboard> clipboard;
    // Built before, window, after: after's next is the window's monitor, whose next is before.
    CountedMonitor before;
    auto f = std::make_unique<Window>();
    CountedMonitor after;
    const HWND windowMonitor = f->w->XKClipboardMonitor1->WindowHandle();
    QCOMPARE(after.monitor->NextViewer(), windowMonitor);
    QCOMPARE(f->w->XKClipboardMonitor1->NextViewer(), before.monitor->WindowHandle());
    QVERIFY(f->open());

    clipboard->Copy(QStringLiteral("altro"));
    QVERIFY(!clipboard->holds);
    // The copy's notice and the emptying's own, each through the whole chain.
    QCOMPARE(before.changes, 2);
    QCOMPARE(after.changes, 2);

    f.reset();
    // Destroying the window links after directly to before; the next copy is no longer emptied,
    // and each counter rises by one.
    QCOMPARE(after.monitor->NextViewer(), before.monitor->WindowHandle());
    clipboard->Copy(QStringLiteral("dopo"));
    QVERIFY(clipboard->holds); // left alone now
    QCOMPARE(before.changes, 3);
    QCOMPARE(after.changes, 3);
}

QTEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
