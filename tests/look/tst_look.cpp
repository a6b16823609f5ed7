// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Look.h"
#include "ProgramInfo.h"
#include "Unit1.h"
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

namespace {

// Reports whether any image-format plugin is mapped into this process by searching the process's
// own memory map for the plugin folder; if the map cannot be read, the run ends, since no answer
// could be trusted.
bool imagePluginLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/maps");
    return maps.readAll().contains("/imageformats/");
}

} // namespace

class TestLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // First: Qt's own Fusion, used by the comparisons below, loads the plugins.
    void mainWindowPaintsWithoutImagePlugins();
    void readPng_data();
    void readPng();
    void windowIconAtWindowManagerSizes();
    void groupBoxesAsFusion_data();
    void groupBoxesAsFusion();
    void mainWindowAsFusion();
};

// The program's look is applied once for all tests; mainWindowAsFusion puts it back after
// switching styles.
void TestLook::initTestCase() {
    ApplyLook(*qApp);
}

void TestLook::mainWindowPaintsWithoutImagePlugins() {
    // No plugin may be mapped before this check: once loaded, a plugin stays mapped, and the later
    // checks could no longer tell.
    QVERIFY(!imagePluginLoaded());
    // The icon and the painted window both go through the program's own image loading, which must
    // not pull in the plugins.
    QApplication::setWindowIcon(ProgramWindowIcon());
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage shown = w.grab().toImage();
    QVERIFY(!shown.isNull());
    QVERIFY(!imagePluginLoaded());
    // The same picture read the default way does load them: the check above can see them.
    QVERIFY(!QPixmap(QStringLiteral(":/icons/hicolor/64x64/velotip.png")).isNull());
    QVERIFY(imagePluginLoaded());
}

void TestLook::windowIconAtWindowManagerSizes() {
    // The icon must hold exactly these four sizes in this order; a missing or extra size fails.
    const QList<QSize> sizes = ProgramWindowIcon().availableSizes();
    QCOMPARE(sizes, (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}}));
}

void TestLook::readPng_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::newRow("window icon") << ":/icons/hicolor/64x64/velotip.png" << QSize(64, 64);
    QTest::newRow("missing") << ":/icons/none.png" << QSize();
    // A JPEG is no PNG, and nothing guesses otherwise.
    QTest::newRow("not a PNG") << ":/about/immagine.jpg" << QSize();
}

void TestLook::readPng() {
    QFETCH(QString, file);
    QFETCH(QSize, size);
    const QImage image = ReadPng(file);
    // An invalid expected size marks the rows that must give a null image.
    if (!size.isValid()) {
        QVERIFY(image.isNull());
        return;
    }
    QCOMPARE(image.size(), size);
    // The window icon must keep its transparency when read.
    QVERIFY(image.hasAlphaChannel());
}

void TestLook::groupBoxesAsFusion_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("flat");
    QTest::newRow("titled") << "Scegli il livello" << false << false;
    QTest::newRow("untitled") << "" << false << false;
    QTest::newRow("untitled, checkable") << "" << true << false;
    QTest::newRow("titled, checkable") << "Livello" << true << false;
    QTest::newRow("flat") << "Livello" << false << true;
}

// The group-box frame looks exactly as Qt's Fusion draws it.
void TestLook::groupBoxesAsFusion() {
    QFETCH(QString, title);
    QFETCH(bool, checkable);
    QFETCH(bool, flat);
    // Declared before the boxes, so the style is destroyed after them.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QGroupBox ours(title), theirs(title);
    theirs.setStyle(fusion.get());
    for (QGroupBox* box : {&ours, &theirs}) {
        box->setCheckable(checkable);
        box->setFlat(flat);
        // Both boxes get the same settings and size, so any pixel difference comes from the style
        // alone.
        box->resize(180, 90);
    }
    const QImage a = ours.grab().toImage(), b = theirs.grab().toImage();
    QVERIFY(!a.isNull());
    QCOMPARE(a, b);
}

void TestLook::mainWindowAsFusion() {
    TfrmMain w;
    w.resize(w.sizeHint());
    const QImage ours = w.grab().toImage();
    // The palette and font are kept and set again after the switch, so the comparison covers the
    // style alone.
    const QPalette palette = QApplication::palette();
    const QFont font = QApplication::font();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(palette);
    QApplication::setFont(font);
    const QImage theirs = w.grab().toImage();
    // The program's look is restored before comparing, so a failure here does not leave plain
    // Fusion in place.
    ApplyLook(*qApp);
    QCOMPARE(ours.size(), theirs.size());
    QCOMPARE(ours, theirs);
}

QTEST_MAIN(TestLook)
#include "tst_look.moc"
