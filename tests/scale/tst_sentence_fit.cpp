// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// The sentence label of the Test window at the scale factor of the environment
// (QT_SCALE_FACTOR): every sentence that a plain label of the same size, font and frame draws
// whole is taken by the fitting rule and shown as that plain label shows it; every sentence the
// plain label cuts is left out.
#include "TestWindowFixture.h"
#include "TextFit.h"
#include <QLabel>
#include <QtTest>

namespace {

// Ordinary words of three kinds: short and accented, long, capitals and figures.
const QStringList kWordSets[] = {
    {"la",       "casa",     "è",  "piccola",  "ma",      "accogliente", "quando",
     "arriva",   "l'estate", "le", "finestre", "restano", "aperte",      "sul",
     "giardino", "e",        "si", "sente",    "il",      "mare"},
    {"straordinariamente", "incomprensibili", "considerazioni", "sull'organizzazione",
     "dell'amministrazione", "precipitosamente", "interrotte"},
    {"Milano", "Torino", "1984", "WAGNER", "Quarantadue", "MMXXVI", "Bologna", "Ventimiglia",
     "Mjølnir", "Ågård", "ZZZ"},
};

QString WordsOfLength(const QStringList& words, int length) {
    QString line;
    for (int i = 0; line.size() < length; ++i)
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + words[i % words.size()];
    line.truncate(length);
    while (line.endsWith(QLatin1Char(' ')))
        line[line.size() - 1] = QLatin1Char('x');
    return line;
}

// A label with no fitting of its own, drawn like the model and with the colours the model
// draws with now.
void LikeModel(QLabel& plain, const QLabel* model, QSize size) {
    plain.setAttribute(Qt::WA_DontShowOnScreen);
    const QPalette::ColorGroup group =
        model->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    QPalette colours = model->palette();
    for (auto to : {QPalette::Active, QPalette::Inactive})
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            colours.setColor(to, QPalette::ColorRole(role),
                             model->palette().color(group, QPalette::ColorRole(role)));
    plain.setPalette(colours);
    plain.setFont(model->font());
    plain.setFrameShape(model->frameShape());
    plain.setAlignment(model->alignment());
    plain.setWordWrap(model->wordWrap());
    plain.setTextFormat(Qt::PlainText);
    plain.setAutoFillBackground(true);
    plain.setBackgroundRole(model->backgroundRole());
    plain.setForegroundRole(model->foregroundRole());
    plain.resize(size);
    plain.show();
}

QImage Grab(QLabel& label, const QString& text) {
    label.setText(text);
    return label.grab().toImage();
}

// Whether a plain label of the model's size draws the text whole: a taller one draws the same
// text pixels inside the frame, shifted by the height added at the top, and none elsewhere,
// and no line reaches the sides, where a word wider than the room would be cut. A text pixel
// is one that differs from the same label without text, so the frame's own pixels, which
// vary with the label's size at a fractional scale, play no part.
bool PlainShowsWhole(const QLabel* model, const QString& text, QString* why) {
    constexpr int kExtra = 100; // logical pixels above and below
    QLabel small, tall;
    LikeModel(small, model, model->size());
    LikeModel(tall, model, model->size() + QSize(0, 2 * kExtra));
    const QImage shown = Grab(small, text);
    const QImage shownEmpty = Grab(small, QString());
    const QImage whole = Grab(tall, text);
    const QImage wholeEmpty = Grab(tall, QString());
    const qreal ratio = shown.devicePixelRatio();
    const QRect inner = small.contentsRect();
    // The device pixels wholly inside the frame.
    const int left = qCeil(inner.x() * ratio), right = qFloor((inner.right() + 1) * ratio) - 1;
    const int top = qCeil(inner.y() * ratio), bottom = qFloor((inner.bottom() + 1) * ratio) - 1;
    const int shift = qRound(kExtra * ratio);
    for (int y = 0; y < whole.height(); ++y) {
        const bool band = y >= top + shift && y <= bottom + shift;
        for (int x = 0; x < whole.width(); ++x) {
            if (whole.pixel(x, y) == wholeEmpty.pixel(x, y))
                continue;
            if (!band || x < left || x > right) {
                *why = QStringLiteral("draws outside the room at %1,%2").arg(x).arg(y - shift);
                return false;
            }
            if (x == left || x == right) {
                *why = QStringLiteral("reaches the side at row %1").arg(y - shift);
                return false;
            }
        }
    }
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            // Where the frame shades the room's edge, the same text pixel shows over it.
            const bool inkShown = shown.pixel(x, y) != shownEmpty.pixel(x, y);
            const bool inkWhole = whole.pixel(x, y + shift) != wholeEmpty.pixel(x, y + shift);
            const bool sameGround = shownEmpty.pixel(x, y) == wholeEmpty.pixel(x, y + shift);
            if (inkShown != inkWhole ||
                (inkShown && sameGround && shown.pixel(x, y) != whole.pixel(x, y + shift))) {
                *why = QStringLiteral("cuts the text at %1,%2").arg(x).arg(y);
                return false;
            }
        }
    return true;
}

} // namespace

class TestSentenceFit : public QObject {
    Q_OBJECT
private slots:
    void sentenceLabel_data();
    void sentenceLabel();
};

void TestSentenceFit::sentenceLabel_data() {
    QTest::addColumn<QString>("sentence");
    for (int set = 0; set < int(std::size(kWordSets)); ++set)
        for (int length = 100; length <= 200; length += 4)
            QTest::addRow("words %d, %d characters", set, length)
                << WordsOfLength(kWordSets[set], length);
}

void TestSentenceFit::sentenceLabel() {
    QFETCH(QString, sentence);
    TestWindowFixture f(5, QStringList(6, QStringLiteral("Una frase breve.")));
    f.open();
    QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
    QLabel* view = f.w->labView;
    QCOMPARE(view->size(), view->minimumSize());
    QString why;
    const bool whole = PlainShowsWhole(view, sentence, &why);
    const bool taken = ShowsWhole(view, sentence);
    QVERIFY2(taken == whole,
             qPrintable(QStringLiteral("%1, while the plain label %2")
                            .arg(taken ? QStringLiteral("taken") : QStringLiteral("left out"),
                                 whole ? QStringLiteral("draws it whole") : why)));
    if (!whole)
        return;
    // Taken, and shown by the Test window as the plain label shows it: not cut, every pixel
    // the same.
    view->setText(sentence);
    QVERIFY(!IsTextCut(view));
    QLabel plain;
    LikeModel(plain, view, view->size());
    QCOMPARE(view->grab().toImage(), Grab(plain, sentence));
}

QTEST_MAIN(TestSentenceFit)
#include "tst_sentence_fit.moc"
