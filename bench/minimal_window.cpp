// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// The floor that start-up is compared with: a Qt Widgets program that opens one window with
// a line of text and a button, so that it draws text as any real window does.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Una finestra Qt Widgets"), &window));
    layout->addWidget(new QPushButton(QStringLiteral("Esci"), &window));
    window.show();
    return app.exec();
}
