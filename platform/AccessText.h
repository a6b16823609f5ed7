#pragma once
#include <QString>

// 1-based position of the first typed character that differs from the sentence; a typed text
// longer than the sentence goes wrong just past its end. 0 when the typed text is right (a
// prefix of the sentence, the empty text included).
int FirstWrongPosition(const QString& typed, const QString& sentence);

// The typing box's description for a screen reader: "Errore dal carattere N" while the text
// is wrong from character N, empty while it is right (position 0).
QString WrongTextDescription(int firstWrong);
