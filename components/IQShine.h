// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QImage>
#include <QObject>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

// A spark that flares and fades at one corner of a control: eight frames, one every 200 ms,
// drawn straight onto the screen over a 20 x 28 rectangle centred on the corner; then the
// screen under the rectangle is put back as it was.
class TIQShine : public QObject {
    Q_OBJECT
    Q_PROPERTY(QWidget* Control READ Control WRITE setControl)
    Q_PROPERTY(TShinePos Position READ Position WRITE setPosition)
    Q_PROPERTY(bool Active READ Active WRITE setActive STORED false)
public:
    enum TShinePos : std::uint8_t { spLeftTop, spLeftBottom, spRightTop, spRightBottom };
    Q_ENUM(TShinePos)

    static constexpr int SparkWidth = 20;
    static constexpr int SparkHeight = 28;
    static constexpr int FrameInterval = 200;
    static constexpr int FrameCount = 8;

    explicit TIQShine(QObject* owner = nullptr);
    ~TIQShine() override;

    // Not owned; emptied when that control is destroyed.
    QWidget* Control() const { return FControl; }
    void setControl(QWidget* control);
    TShinePos Position() const { return FPosition; }
    void setPosition(TShinePos position) { FPosition = position; }
    // True while the frames play. Writing true starts the effect as Start does; writing false
    // ends it at once and puts the screen back.
    bool Active() const { return FTimer->isActive(); }
    void setActive(bool active);

    // Plays the effect, unless it is already playing or there is no control.
    void Start();
    // One tick of the frame timer: frame n shows at tick n, tick 9 puts the screen back.
    // Public so that the effect can be stepped without waiting on the timer.
    void FrameTick();

    // The screen rectangle of the effect, fixed at Start.
    QRect SparkRect() const {
        return QRect(FSpotX - SparkWidth / 2, FSpotY - SparkHeight / 2, SparkWidth, SparkHeight);
    }
    const QTimer& Timer() const { return *FTimer; }

private:
    void SaveBackground();

    std::unique_ptr<QTimer> FTimer;
    std::int32_t FTicks = 0;
    QWidget* FControl = nullptr;
    QImage FBackground;
    TShinePos FPosition = spLeftTop;
    std::int32_t FSpotX = 0;
    std::int32_t FSpotY = 0;
};

using TShinePos = TIQShine::TShinePos;
using enum TIQShine::TShinePos;
