/*
 * Shows Qt message and input boxes behind the Dialogs interface, with Italian button texts, and
 * makes them the default for Seam<Dialogs>.
 */
#include "Dialogs.h"
#include "Application.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>

namespace {

void centreOnScreen(QWidget& w) {
    // The size must be final before centring, because the box's rect sets the offset from the
    // screen centre.
    w.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        w.move(screen->availableGeometry().center() - w.rect().center());
}

class QtDialogs : public Dialogs {
public:
    void ShowMessage(const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, Application().Title(), text, QMessageBox::Ok);
        centreOnScreen(box);
        box.exec();
    }
    void ShowErrorBox(const QString& text) override {
        // Only the error box is parented to the active window, and it is not centred on the
        // screen.
        QMessageBox box(QMessageBox::Critical, Application().Title(), text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    }
    int MessageBoxYesNo(const QString& text, const QString& caption) override {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("&Sì"));
        box.button(QMessageBox::No)->setText(QStringLiteral("&No"));
        centreOnScreen(box);
        // Any result other than Yes answers IDNO.
        return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    }
    QString InputBox(const QString& caption, const QString& prompt,
                     const QString& initial) override {
        QInputDialog dialog(QApplication::activeWindow());
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setTextValue(initial);
        dialog.setOkButtonText(QStringLiteral("OK"));
        dialog.setCancelButtonText(QStringLiteral("Annulla"));
        // Caps the typed text at 255 characters; if no line edit is found, the box takes text of
        // any length.
        if (auto* edit = dialog.findChild<QLineEdit*>())
            edit->setMaxLength(255);
        // Cancel gives back the initial text, so callers cannot tell cancelling from accepting
        // that text unchanged.
        return dialog.exec() == QDialog::Accepted ? dialog.textValue() : initial;
    }
};

} // namespace

template <> std::unique_ptr<Dialogs> Seam<Dialogs>::makeDefault() {
    return std::make_unique<QtDialogs>();
}
