#pragma once
// A style of grid cells: the background colour and the text colour, either of them unset.

#include <QColor>

class TcxStyle
{
public:
    QColor Color;     // invalid: the view's own background
    QColor TextColor; // invalid: the view's own text colour
};
