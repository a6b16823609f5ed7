// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "IQShine.h"
#include "ErrorGuard.h"
#include "Screen.h"
#include <QWidget>

// The timer has no Qt parent and lives through unique_ptr. The background starts as a black image
// of the spark's size, so Put always has an image to draw, even before the first SaveBackground.
TIQShine::TIQShine(QObject* owner)
    : QObject(owner), FTimer(std::make_unique<QTimer>()),
      FBackground(SparkWidth, SparkHeight, QImage::Format_RGB32) {
    FTimer->setInterval(FrameInterval);
    ConnectGuarded(FTimer.get(), &QTimer::timeout, this, &TIQShine::FrameTick);
    FBackground.fill(Qt::black);
}

TIQShine::~TIQShine() {
    // An effect in progress stops where it is; the screen is not put back. The windows
    // beneath get the place back and repaint it.
    if (FTimer->isActive())
        Guarded([this] { Seam<Screen>::get().Forget(SparkRect()); });
}

void TIQShine::setControl(QWidget* control) {
    // Setting the same control again returns early, so no second destroyed connection is added for
    // it.
    if (control == FControl)
        return;
    if (control)
        connect(control, &QObject::destroyed, this, [this](QObject* gone) {
            // Only the control still held is cleared, so a control that was replaced earlier and
            // is destroyed later leaves FControl alone.
            if (gone == static_cast<QObject*>(FControl))
                FControl = nullptr;
        });
    FControl = control;
}

void TIQShine::setActive(bool active) {
    if (active) {
        Start();
    } else if (FTimer->isActive()) {
        FTimer->stop();
        // Resetting the count makes the next Start play again from frame 1.
        FTicks = 0;
        Seam<Screen>::get().Put(SparkRect().topLeft(), FBackground);
    }
}

void TIQShine::Start() {
    if (FTimer->isActive() || !FControl)
        return;
    // The spot and the background are taken once, before the timer runs, so every tick restores
    // the same rectangle even if the control moves in the meantime.
    SaveBackground();
    FTimer->start();
}

void TIQShine::SaveBackground() {
    const int w = FControl->width();
    const int h = FControl->height();
    QPoint corner;
    switch (FPosition) {
    case spLeftTop:
        corner = QPoint(0, 0);
        break;
    case spLeftBottom:
        corner = QPoint(0, h);
        break;
    case spRightTop:
        corner = QPoint(w, 0);
        break;
    case spRightBottom:
        // The corner is one past the control's last pixel. For a 100 x 30 control at spRightBottom
        // it is (100, 30), and the spark rectangle centred there starts at (90, 16) in control
        // coordinates.
        corner = QPoint(w, h);
        break;
    }
    const QPoint spot = FControl->mapToGlobal(corner);
    FSpotX = spot.x();
    FSpotY = spot.y();
    FBackground = Seam<Screen>::get().Grab(SparkRect());
}

void TIQShine::FrameTick() {
    ++FTicks;
    Screen& screen = Seam<Screen>::get();
    const QPoint at = SparkRect().topLeft();
    screen.Put(at, FBackground); // takes the previous frame away
    // Tick FrameCount + 1 only restores the screen and stops, so eight frames show and the
    // rectangle ends as it was saved.
    if (FTicks == FrameCount + 1) {
        FTimer->stop();
        FTicks = 0;
        return;
    }
    // Each frame lives for its own tick only.
    const QImage spark = screen.LoadBitmap(QStringLiteral("SPARK_") + QString::number(FTicks));
    screen.Or(at, spark);
}
