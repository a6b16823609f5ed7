// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Dialogs.h"
#include "Application.h"
#include "Look.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

namespace {

// The window a box belongs to: the innermost modal window, else the active one, else the Main
// window. A box with a parent stays over it; the compositor of a Wayland session knows no
// other way to keep it there. The active window is no guide alone: it is briefly none
// between one box closing and the next opening.
QWidget* Owner() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return Application().MainForm();
}

// At least as wide as the dialog's title bar needs to show its title whole; the button row
// spans the whole dialog, so its least width is the dialog's less the margins.
void WidenToTitle(QDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    if (!buttons || !dialog.layout())
        return;
    const QMargins margins = dialog.layout()->contentsMargins();
    buttons->setMinimumWidth(TitleBarWidth(dialog.windowTitle()) - margins.left() -
                             margins.right());
}

// A message box whose text shows as the characters it holds. Parts of a message come from
// outside (an update server's reply, a file name, a store's cause, a name): read as markup they
// would be drawn, could load local pictures and give links that open anything. A text taller
// than the screen's work area is cut to what fits, with an ellipsis, so that OK stays in reach.
class PlainMessageBox : public QMessageBox {
public:
    PlainMessageBox(Icon icon, const QString& caption, const QString& text, StandardButtons buttons,
                    QWidget* parent = nullptr)
        : QMessageBox(icon, caption, QString(), buttons, parent), whole(text) {
        setTextFormat(Qt::PlainText);
        setText(text);
        OfferCloseOnly(this);
        WidenToTitle(*this);
    }

    // Centred on the screen at the size it is shown with, frame included.
    bool centred = false;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event); // sizes the box to its text
        if (event->spontaneous())
            return;
        FitOnScreen();
        if (centred)
            CentreOnScreen(this);
    }

private:
    void FitOnScreen() {
        const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
        if (!shown || Fits(shown->availableGeometry()))
            return;
        // The longest beginning of the text with which the box fits.
        const QRect room = shown->availableGeometry();
        qsizetype fits = 0, over = whole.size();
        while (over - fits > 1) {
            const qsizetype mid = fits + (over - fits) / 2;
            setText(whole.left(mid) + QChar(0x2026));
            (Fits(room) ? fits : over) = mid;
        }
        setText(whole.left(fits) + QChar(0x2026));
        move(room.center() - rect().center());
    }

    // Whether the box lies within room, with space for the frame the window manager adds,
    // and its text is drawn whole: a word longer than a line is not wrapped but clipped.
    bool Fits(const QRect& room) const {
        if (width() > room.width() - 16 || height() > room.height() - 64)
            return false;
        const auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!label)
            return true;
        const QRect area = label->contentsRect();
        const QRect needed =
            label->fontMetrics().boundingRect(QRect(0, 0, area.width(), 1 << 20),
                                              Qt::TextWordWrap | Qt::TextExpandTabs, label->text());
        return needed.width() <= area.width();
    }

    QString whole;
};

class QtDialogs : public Dialogs {
public:
    void ShowMessage(const QString& text) override {
        PlainMessageBox box(QMessageBox::NoIcon, Application().Title(), text, QMessageBox::Ok,
                            Owner());
        box.centred = true;
        box.exec();
    }
    void ShowErrorBox(const QString& text) override {
        PlainMessageBox box(QMessageBox::Critical, Application().Title(), text, QMessageBox::Ok,
                            Owner());
        box.exec();
    }
    int MessageBoxYesNo(const QString& text, const QString& caption) override {
        PlainMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No,
                            Owner());
        box.setDefaultButton(QMessageBox::Yes);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("&Sì"));
        box.button(QMessageBox::No)->setText(QStringLiteral("&No"));
        box.centred = true;
        return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    }
    QString InputBox(const QString& caption, const QString& prompt,
                     const QString& initial) override {
        QInputDialog dialog(Owner());
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        for (QLabel* label : dialog.findChildren<QLabel*>())
            label->setTextFormat(Qt::PlainText);
        dialog.setTextValue(initial);
        dialog.setOkButtonText(QStringLiteral("OK"));
        dialog.setCancelButtonText(QStringLiteral("Annulla"));
        if (auto* edit = dialog.findChild<QLineEdit*>())
            edit->setMaxLength(255);
        OfferCloseOnly(&dialog);
        dialog.sizeHint(); // lays the dialog out: its button row exists from here on
        WidenToTitle(dialog);
        return dialog.exec() == QDialog::Accepted ? dialog.textValue() : initial;
    }
    QString SaveFileName(const QString& caption, const QString& suggested,
                         const QString& filter) override {
        return QFileDialog::getSaveFileName(Owner(), caption, suggested, filter);
    }
};

} // namespace

template <> std::unique_ptr<Dialogs> Seam<Dialogs>::makeDefault() {
    return std::make_unique<QtDialogs>();
}
